#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <memory>

class QListWidget;
class QMenu;

namespace orvex {
class CallBack;
class IDialog;
class IPlugIn;
class ITestElement;
} // namespace orvex

namespace orvex::app {

class TestDocument;

// The host window: the test document's elements in a list, and beside it the page of the chosen
// element (its configuration editor, its limits or its detailed result), each inside the
// plug-in's dialog wrapper and talking to the host through a callback object. The toolbar adds a
// test of one of the plug-in's test types, runs the chosen element in its test guide window,
// prints the document's report, opens and saves documents and shows the plug-in's preferences.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Page { None, Configuration, Limits, Result, Preferences };

    MainWindow(std::shared_ptr<IPlugIn> plugIn, TestDocument& document, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The actions, for the user and for tests.
    void addTest(long testId);
    void removeTest();
    void selectElement(int index);
    void showPage(Page page);
    // Runs the chosen element (its test guide window is modal) and shows its result page after.
    void runSelected();
    bool printReport(const QString& pdfPath);
    bool openDocument(const QString& path);
    bool saveDocument(const QString& path);
    void savePreferences();
    // Saves to the document's file, asking for one when it has none; false when not saved.
    bool saveToItsFile();
    // Before the document is closed or replaced: with unsaved changes the user chooses to save
    // them, drop them or go back (false).
    bool maySetDocumentAside();

    std::shared_ptr<ITestElement> selectedElement() const;
    int selectedIndex() const;
    Page currentPage() const { return m_page; }
    QWidget* pageArea() const { return m_pageArea; }
    QListWidget* elementList() const { return m_list; }
    // Whether the document differs from the file it was last opened from or saved to (from an
    // empty document, for a new one).
    bool isModified() const;
    // Changes sent by the pages through their callback objects so far.
    int pageChanges() const { return m_changes; }
    // Raises "StandardSelectionChange" to the page on view (its owner picks the chosen standard).
    void raiseToPage(const QString& eventName, const QVariantList& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshList();
    // After a run that kept a result: the notes it leaves on the element's result (its program's
    // standstills, the demands of its PCA Trigger button), in place of an earlier run's.
    void noteOnResult(const std::shared_ptr<ITestElement>& element);
    // Leaves the page on view; leaving the limits page of an element whose limits every
    // measurement would fail (a High below its Low) says so, as `orvex run` refuses the document.
    void closePage();
    void tellLimitsThatCannotRun(const std::shared_ptr<ITestElement>& element);
    // The page of the chosen element, of the kind on view (its configuration at first).
    void showChosenPage();
    void placePage();
    void setModified(bool modified);
    void updateTitle();

    std::shared_ptr<IPlugIn> m_plugIn;
    TestDocument& m_document;
    QListWidget* m_list;
    QWidget* m_pageArea;
    QMenu* m_newMenu;
    std::shared_ptr<IDialog> m_dialog;
    // The element whose page is on view.
    std::weak_ptr<ITestElement> m_pageElement;
    std::shared_ptr<CallBack> m_callBack;
    Page m_page = Page::None;
    bool m_modified = false;
    bool m_preferencesChanged = false;
    // The document as last opened or saved, by its digest (a long run's document is tens of
    // megabytes).
    QByteArray m_savedDigest;
    int m_changes = 0;
};

} // namespace orvex::app
