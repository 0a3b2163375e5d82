#pragma once

#include <QTextBrowser>

namespace orvex {

// The web browser control as the help pages use it: it shows a local HTML file (and the local
// files it links to). It fetches nothing from the network and runs no scripts; a link that leads
// off the machine is left unfollowed.
class WebBrowser : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "Shell.Explorer.2";

    explicit WebBrowser(QWidget* parent = nullptr);

    // Opens the file at `path`; "\" is read as the folder separator. A path that is no existing
    // file fails with the runtime error 53 (File not found) and leaves the page as it was.
    void Navigate(const QString& path);
    // The file shown, as a file URL; empty before the first navigation.
    QString LocationURL() const;

    // Registers the control under its ProgID with the class factory; a control already
    // registered there is left alone.
    static void registerClass();

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace orvex
