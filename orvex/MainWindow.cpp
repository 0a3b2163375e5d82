#include "orvex/MainWindow.h"

#include "orvex/RunTexts.h"
#include "orvex/VerdictNotes.h"

#include "host/CallBack.h"
#include "host/IConfigData.h"
#include "host/IDialog.h"
#include "host/ILimitData.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/ISetup.h"
#include "host/ITestCollection.h"
#include "host/ITestElement.h"
#include "host/ITestFilter.h"
#include "host/Report.h"
#include "host/TestSetup.h"
#include "orvex/ElementChecks.h"
#include "orvex/ErrorText.h"
#include "orvex/InstrumentLink.h"
#include "orvex/RunTexts.h"
#include "orvex/TestDocument.h"
#include "orvex/VerdictNotes.h"
#include "platform/grid/DesignFont.h"
#include "platform/messagebox/MessageBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace orvex::app {

namespace {

constexpr int kTwipsPerPixel = 15;

void showError(const QString& text) {
    msgbox::show(text, msgbox::OkOnly + msgbox::Critical, QStringLiteral("Orvex"));
}

} // namespace

MainWindow::MainWindow(std::shared_ptr<IPlugIn> plugIn, TestDocument& document, QWidget* parent)
    : QMainWindow(parent), m_plugIn(std::move(plugIn)), m_document(document) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    auto* splitter = new QSplitter(this);
    m_list = new QListWidget(splitter);
    m_list->setObjectName(QStringLiteral("elements"));
    m_pageArea = new QWidget(splitter);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->setMinimumSize(600, 400);
    m_pageArea->installEventFilter(this);
    splitter->addWidget(m_list);
    splitter->addWidget(m_pageArea);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    auto* bar = addToolBar(QStringLiteral("Document"));
    bar->setObjectName(QStringLiteral("hostToolbar"));
    m_newMenu = new QMenu(this);
    if (m_plugIn) {
        if (const auto tests = m_plugIn->Tests()) {
            for (const auto& t : tests->Items()) {
                const long id = t->TestID();
                QAction* a =
                    m_newMenu->addAction(TestDocument::titleOf(t), this, [this, id] { addTest(id); });
                a->setData(static_cast<qlonglong>(id));
            }
        }
    }
    auto* newButton = new QToolButton(bar);
    newButton->setText(tr("New test"));
    newButton->setMenu(m_newMenu);
    newButton->setPopupMode(QToolButton::InstantPopup);
    // The style draws the arrow of a button that opens its menu at a click in the button's right
    // end but leaves no room for it: it touched the text's last letter.
    newButton->setMinimumWidth(
        newButton->sizeHint().width() +
        newButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, newButton));
    bar->addWidget(newButton);
    bar->addAction(tr("Remove"), this, &MainWindow::removeTest)->setObjectName(QStringLiteral("remove"));
    bar->addSeparator();
    bar->addAction(tr("Configuration"), this, [this] { showPage(Page::Configuration); })
        ->setObjectName(QStringLiteral("configuration"));
    bar->addAction(tr("Limits"), this, [this] { showPage(Page::Limits); })
        ->setObjectName(QStringLiteral("limits"));
    bar->addAction(tr("Run"), this, &MainWindow::runSelected)->setObjectName(QStringLiteral("run"));
    bar->addAction(tr("Result"), this, [this] { showPage(Page::Result); })
        ->setObjectName(QStringLiteral("result"));
    bar->addSeparator();
    bar->addAction(tr("Print report..."), this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("Print report"), QString(), tr("PDF (*.pdf)"));
        if (!path.isEmpty()) printReport(path);
    });
    bar->addAction(tr("Open..."), this, [this] {
        if (!maySetDocumentAside()) return;
        const QString path = QFileDialog::getOpenFileName(this, tr("Open test document"), QString(),
                                                          tr("Test documents (*.xml)"));
        if (!path.isEmpty()) openDocument(path);
    });
    bar->addAction(tr("Save"), this, [this] { saveToItsFile(); });
    bar->addSeparator();
    bar->addAction(tr("Preferences"), this, [this] { showPage(Page::Preferences); })
        ->setObjectName(QStringLiteral("preferences"));

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) {
        if (m_page != Page::Preferences) showPage(m_page == Page::None ? Page::Configuration : m_page);
    });
    refreshList();
    resize(1200, 760);
    m_savedDigest = m_document.digest();
    updateTitle();
    showChosenPage();
}

MainWindow::~MainWindow() {
    closePage();
}

void MainWindow::refreshList() {
    const int row = m_list->currentRow();
    QSignalBlocker block(m_list);
    m_list->clear();
    int n = 0;
    for (const auto& e : m_document.elements()) {
        QString text = QStringLiteral("%1  %2").arg(++n).arg(TestDocument::titleOf(e));
        if (const auto result = e->Result(); result && result->MeasurementCount() > 0)
            text += QStringLiteral("  [%1]").arg(TestDocument::statusText(result->Status()));
        m_list->addItem(text);
    }
    if (m_list->count() > 0) m_list->setCurrentRow(std::clamp(row, 0, m_list->count() - 1));
}

void MainWindow::showChosenPage() {
    // The list is filled with its signals blocked, so a document that arrives with its first
    // element chosen would otherwise show an empty page area until the user picks another row.
    if (selectedIndex() < 0) return;
    showPage(m_page == Page::None || m_page == Page::Preferences ? Page::Configuration : m_page);
}

void MainWindow::addTest(long testId) {
    // The page on view is left first: preferences edited there are saved before the new test
    // takes its defaults (the pressure unit) from them.
    closePage();
    QString error;
    if (!m_document.addTest(testId, 0, QString(), error)) {
        showError(error);
        showChosenPage();
        return;
    }
    setModified(true);
    refreshList();
    {
        QSignalBlocker block(m_list);
        m_list->setCurrentRow(static_cast<int>(m_document.elements().size()) - 1);
    }
    showChosenPage();
}

void MainWindow::removeTest() {
    const int index = selectedIndex();
    if (index < 0) return;
    closePage();
    m_document.remove(index);
    setModified(true);
    refreshList();
    showChosenPage();
}

void MainWindow::selectElement(int index) {
    if (index >= 0 && index < m_list->count()) m_list->setCurrentRow(index);
}

int MainWindow::selectedIndex() const {
    const int row = m_list->currentRow();
    return row >= 0 && row < static_cast<int>(m_document.elements().size()) ? row : -1;
}

std::shared_ptr<ITestElement> MainWindow::selectedElement() const {
    const int index = selectedIndex();
    return index < 0 ? nullptr : m_document.elements().at(static_cast<size_t>(index));
}

void MainWindow::closePage() {
    // The preferences are saved when the user leaves their page, as a dialog's OK saves them.
    // Saved at each "Change", they would be saved before the page has handed the edit over (it
    // tells of a pre-trigger edit first), and every save reloads the presets: a preset just
    // added, still without its spans, would drop out of the page's list.
    if (m_preferencesChanged) savePreferences();
    const bool limitsLeft = m_dialog && m_page == Page::Limits;
    if (m_dialog) {
        auto dialog = std::move(m_dialog);
        m_dialog.reset();
        try {
            dialog->Unload();
        } catch (...) {
        }
    }
    m_callBack.reset();
    if (limitsLeft) tellLimitsThatCannotRun(m_pageElement.lock());
    m_pageElement.reset();
}

void MainWindow::tellLimitsThatCannotRun(const std::shared_ptr<ITestElement>& element) {
    const QStringList problems = ElementChecks::limitProblems(element);
    if (problems.isEmpty()) return;
    const auto& elements = m_document.elements();
    const auto at = std::find(elements.begin(), elements.end(), element);
    if (at == elements.end()) return;
    const QString which = QStringLiteral("element %1 (%2)")
                              .arg(static_cast<int>(at - elements.begin()) + 1)
                              .arg(TestDocument::titleOf(element));
    QStringList lines;
    for (const QString& problem : problems)
        lines << QStringLiteral("%1 cannot be run: %2").arg(which, problem);
    msgbox::show(lines.join(QStringLiteral("\n")), msgbox::OkOnly + msgbox::Exclamation, QStringLiteral("Orvex"));
}

void MainWindow::showPage(Page page) {
    closePage();
    m_page = page;
    std::shared_ptr<IDialog> dialog;
    try {
        if (page == Page::Preferences) {
            const auto setup = m_plugIn ? m_plugIn->Setup() : nullptr;
            if (setup && setup->HasDialog()) dialog = setup->CreateDialog();
        } else if (const auto element = selectedElement()) {
            if (page == Page::Configuration) {
                if (auto c = element->Configuration(); c && c->HasDialog()) dialog = c->CreateDialog();
            } else if (page == Page::Limits) {
                if (auto l = element->Limits(); l && l->HasDialog()) dialog = l->CreateDialog();
            } else if (page == Page::Result) {
                if (auto r = element->Result(); r && r->HasDialog()) dialog = r->CreateDialog();
            }
        }
    } catch (...) {
        showError(describe(std::current_exception()));
        return;
    }
    if (!dialog) return;
    m_callBack = std::make_shared<CallBack>();
    connect(m_callBack.get(), &CallBack::EventSent, this, [this](const QString& name, const QVariantList&) {
        if (name != QLatin1String("Change")) return;
        ++m_changes;
        if (m_page == Page::Preferences)
            m_preferencesChanged = true;
        else
            setModified(true);
    });
    m_dialog = dialog;
    if (page != Page::Preferences) m_pageElement = selectedElement();
    dialog->SetCallBack(m_callBack);
    dialog->Dock(m_pageArea);
    placePage();
    dialog->Show(1);
}

void MainWindow::placePage() {
    if (!m_dialog) return;
    m_dialog->Move(0, 0, static_cast<float>(m_pageArea->width() * kTwipsPerPixel),
                   static_cast<float>(m_pageArea->height() * kTwipsPerPixel));
}

void MainWindow::raiseToPage(const QString& eventName, const QVariantList& data) {
    if (m_callBack) m_callBack->raiseEvent(eventName, data);
}

void MainWindow::savePreferences() {
    m_preferencesChanged = false;
    try {
        if (const auto setup = m_plugIn ? m_plugIn->Setup() : nullptr) setup->RegSave(0, QString());
    } catch (...) {
        showError(describe(std::current_exception()));
    }
}

void MainWindow::runSelected() {
    const auto element = selectedElement();
    if (!element) return;
    const int index = selectedIndex();
    // Leaving the element's limits page tells what keeps it from running; from another page the
    // Run tells it itself. Either way the run does not start: it would only fail every channel on
    // limits that no measurement can meet, and the user is left on the page to mend them.
    const bool limitsPageLeft = m_dialog && m_page == Page::Limits && m_pageElement.lock() == element;
    closePage();
    if (!ElementChecks::limitProblems(element).isEmpty()) {
        if (!limitsPageLeft) tellLimitsThatCannotRun(element);
        showChosenPage();
        return;
    }
    const auto setup = m_document.newRunSetup(element);
    const QDateTime started = QDateTime::currentDateTime();
    // The run's analyzers as its channel choice saw them: the report names them by their COM
    // ports, as a headless run's does, and leaves out those of other runs on the link server.
    std::map<QString, int> analyzerPorts;
    std::set<int> channelPorts;
    // A run refused on a channel this one holds names it by its document.
    InstrumentLink::nameRun(m_document.path().isEmpty() ? tr("Untitled") : m_document.path());
    {
        const InstrumentLink::RunWatch watch;
        try {
            element->Perform(setup);
        } catch (...) {
            showError(describe(std::current_exception()));
        }
        analyzerPorts = watch.analyzerPorts();
        channelPorts = watch.channelPorts();
    }
    m_document.noteRun(element, started, QDateTime::currentDateTime(), analyzerPorts, channelPorts);
    // A window left before its run kept a result leaves the earlier run's notes as they were.
    const auto& committed = setup->committed();
    if (std::find(committed.begin(), committed.end(), element) != committed.end()) noteOnResult(element);
    setModified(true);
    refreshList();
    selectElement(index);
    showPage(Page::Result);
}

void MainWindow::noteOnResult(const std::shared_ptr<ITestElement>& element) {
    const auto result = element->Result();
    if (!result) return;
    // The window's run leaves the notes a headless run leaves (the program standing still, each
    // demand given with the PCA Trigger button and what followed it), and replaces an earlier
    // run's notes.
    QStringList notes;
    for (const QString& line : VerdictNotes::standstills(element) + VerdictNotes::demands(element))
        notes << kWindowNoteLead + capitalised(line) + QLatin1Char('.');
    const QString comment = withRunNotes(result->Comment(), notes);
    if (comment != result->Comment()) result->SetComment(comment);
}

bool MainWindow::printReport(const QString& pdfPath) {
    QString error;
    if (m_document.printReport(pdfPath, error)) return true;
    showError(error);
    return false;
}

bool MainWindow::openDocument(const QString& path) {
    closePage();
    QString error;
    if (!m_document.load(path, error)) {
        showError(error);
        // The document stays as it was, and so does the page on view.
        showChosenPage();
        return false;
    }
    m_savedDigest = m_document.digest();
    setModified(false);
    refreshList();
    showChosenPage();
    return true;
}

bool MainWindow::saveDocument(const QString& path) {
    QString error;
    if (!m_document.save(path, error)) {
        showError(error);
        return false;
    }
    m_document.setPath(path);
    m_savedDigest = m_document.digest();
    setModified(false);
    return true;
}

bool MainWindow::saveToItsFile() {
    QString path = m_document.path();
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, tr("Save test document"), QString(),
                                            tr("Test documents (*.xml)"));
    return !path.isEmpty() && saveDocument(path);
}

bool MainWindow::isModified() const {
    // The editor pages write most edits (grid cells, the channel count) straight into the
    // configuration without telling the host, so what was last opened or saved is the measure.
    return m_modified || m_document.digest() != m_savedDigest;
}

bool MainWindow::maySetDocumentAside() {
    if (!isModified()) return true;
    const QString name =
        m_document.path().isEmpty() ? tr("Untitled") : QFileInfo(m_document.path()).fileName();
    switch (msgbox::show(tr("Save the changes to %1?").arg(name), msgbox::YesNoCancel + msgbox::Exclamation,
                         QStringLiteral("Orvex"))) {
    case msgbox::Yes:
        return saveToItsFile();
    case msgbox::No:
        return true;
    default:
        return false;
    }
}

void MainWindow::setModified(bool modified) {
    m_modified = modified;
    updateTitle();
}

void MainWindow::updateTitle() {
    const QString name =
        m_document.path().isEmpty() ? tr("Untitled") : QFileInfo(m_document.path()).fileName();
    setWindowTitle(QStringLiteral("%1%2 - Orvex").arg(name, m_modified ? QStringLiteral(" *") : QString()));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pageArea && event->type() == QEvent::Resize) placePage();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Unsaved edits and results are not dropped without asking.
    if (!maySetDocumentAside()) {
        event->ignore();
        return;
    }
    closePage();
    QMainWindow::closeEvent(event);
}

} // namespace orvex::app
