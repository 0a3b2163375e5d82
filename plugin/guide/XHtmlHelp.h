#pragma once

#include <QPointer>
#include <QWidget>

namespace OrvexQuelo4 {

// The help page of the test guide window: a web browser (ProgID "Shell.Explorer.2", made at run
// time under the name "web") showing the help file of the test type, from the language folder of
// the host's user interface when there is one, else from the English folder:
// <installation path>Quelo4/<GUI language>/<file>, else <installation path>Quelo4/English/<file>.
// The browser reaches 30 twips beyond every edge, which hides its frame.
class XHtmlHelp : public QWidget {
    Q_OBJECT
public:
    explicit XHtmlHelp(QWidget* parent = nullptr);

    // Shows the help file (a bare file name); False when there is no browser or no such file.
    bool Initialize(const QString& sFileName);

    QWidget* web() const { return m_web; }
    // The file shown last, empty before.
    QString shownFile() const { return m_shown; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString QualifyFilename(const QString& sFileName) const;
    void placeBrowser();

    QPointer<QWidget> m_web;
    QString m_shown;
};

} // namespace OrvexQuelo4
