/*
 * Shows local HTML pages in a text browser and keeps it on this machine. Navigate checks the path
 * and sets the source; a followed link takes the same way through doSetSource, while a page's
 * pictures and style sheets come through loadResource. Both overrides let through just file URLs
 * and relative ones, so they must change together.
 */
#include "platform/browser/WebBrowser.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/RuntimeError.h"

#include <QFileInfo>
#include <QUrl>

namespace orvex {

WebBrowser::WebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
    setOpenLinks(true);
}

void WebBrowser::Navigate(const QString& path) {
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo file(local);
    // isFile is false for a folder too, so a folder's path raises the same error.
    if (local.isEmpty() || !file.isFile()) orvex::raise(err::FileNotFound);
    setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
}

QString WebBrowser::LocationURL() const {
    return source().toString();
}

void WebBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    // Only pages of this machine: a help page's web link stays where it is.
    if (!name.isLocalFile() && !name.isRelative()) return;
    QTextBrowser::doSetSource(name, type);
}

QVariant WebBrowser::loadResource(int type, const QUrl& name) {
    if (!name.isLocalFile() && !name.isRelative()) return QVariant();
    return QTextBrowser::loadResource(type, name);
}

void WebBrowser::registerClass() {
    auto& factory = ClassFactory::instance();
    if (factory.hasControl(kProgId)) return;
    factory.registerControl(kProgId, [](QWidget* parent) -> QWidget* { return new WebBrowser(parent); });
}

} // namespace orvex
