/*
 * Shows a help file in a browser control that fills the widget. The constructor obtains the
 * browser from the class factory, and resizing keeps it fitted. Initialize turns a bare file name
 * into a full path, preferring the folder named by the GUI setting over the English one, and
 * navigates there. Without a browser the widget stays empty and Initialize reports false.
 */
#include "plugin/guide/XHtmlHelp.h"

#include "common/Guard.h"
#include "host/HostEnvironment.h"
#include "host/IHostSettings.h"
#include "platform/automation/ClassFactory.h"
#include "platform/browser/WebBrowser.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/PluginWhere.h"
#include "platform/grid/DesignFont.h"

#include <QFileInfo>
#include <QFrame>

namespace OrvexQuelo4 {

namespace {
// Accepts either separator at the end. An empty path stays empty, because adding a slash would
// turn a relative path into one from the root.
QString addSlash(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return path;
    return path + QLatin1Char('/');
}
} // namespace

XHtmlHelp::XHtmlHelp(QWidget* parent) : QWidget(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    orvex::guarded(PLUGIN_WHERE("XHtmlHelp", "UserControl_Initialize"), [&] {
        QWidget* web = orvex::ClassFactory::instance().createControl(
            QString::fromLatin1(orvex::WebBrowser::kProgId), this);
        // m_web then stays null, which placeBrowser and Initialize both check.
        if (!web) return;
        web->setObjectName(QStringLiteral("web"));
        // Without its frame, which the design hid by letting the browser reach past the page's
        // edges (and cut its scroll bar with it).
        if (auto* frame = qobject_cast<QFrame*>(web)) frame->setFrameShape(QFrame::NoFrame);
        m_web = web;
        placeBrowser();
        web->setVisible(true);
    });
}

void XHtmlHelp::placeBrowser() {
    if (!m_web) return;
    m_web->setGeometry(rect());
}

void XHtmlHelp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    orvex::guarded(PLUGIN_WHERE("XHtmlHelp", "UserControl_Resize"), [&] { placeBrowser(); });
}

QString XHtmlHelp::QualifyFilename(const QString& sFileName) const {
    if (sFileName.isEmpty()) return QString();
    QString path;
    QString gui;
    orvex::step(PLUGIN_WHERE("XHtmlHelp", "QualifyFilename"), [&] {
        path = addSlash(orvex::HostEnvironment::Settings()->Value(QStringLiteral("Path")).toString());
    });
    orvex::step(PLUGIN_WHERE("XHtmlHelp", "QualifyFilename"),
                [&] { gui = orvex::HostEnvironment::Settings()->Value(QStringLiteral("GUI")).toString(); });
    const QString local = path + QStringLiteral("Quelo4/") + gui + QLatin1Char('/') + sFileName;
    // With GUI "German", "a.htm" is tried as Quelo4/German/a.htm, then as Quelo4/English/a.htm. An
    // empty setting is skipped, as its path would point into Quelo4 itself.
    if (!gui.isEmpty() && QFileInfo(local).isFile()) return local;
    const QString english = path + QStringLiteral("Quelo4/English/") + sFileName;
    if (QFileInfo(english).isFile()) return english;
    return QString();
}

bool XHtmlHelp::Initialize(const QString& sFileName) {
    return orvex::guarded(
        PLUGIN_WHERE("XHtmlHelp", "Initialize"),
        [&] {
            // A missing browser, an empty name and a file found in neither folder all give false
            // and leave the page shown before in place.
            if (!m_web) return false;
            const QString file = QualifyFilename(sFileName);
            if (file.isEmpty()) return false;
            orvex::step(PLUGIN_WHERE("XHtmlHelp", "Initialize"), [&] {
                if (auto* browser = qobject_cast<orvex::WebBrowser*>(m_web.data())) browser->Navigate(file);
                m_shown = file;
            });
            return true;
        },
        false);
}

} // namespace OrvexQuelo4
