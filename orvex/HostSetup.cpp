/*
 * Connects the host's global services to one run of the program. Constructing the object loads the
 * translation tables, registers the controls and then installs the handlers, which record what
 * they receive in its members. Headless, a message box request is stored, answered at once and
 * written as one line, whose wording answeredLine() chooses through the translator. On a desktop
 * only the error display is installed, and it shows each error as a box. Destruction takes the
 * handlers out again, so the object has to live as long as the run it serves.
 */
#include "orvex/HostSetup.h"

#include "host/DetailsPane.h"
#include "host/HostEnvironment.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/LimitView.h"
#include "host/XHelpText.h"
#include "host/XTgContentPane.h"
#include "host/XTgProgressBar.h"
#include "host/XTgToolbar.h"
#include "platform/automation/ClassFactory.h"
#include "platform/browser/WebBrowser.h"
#include "platform/messagebox/BeepRecorder.h"

#include <QDir>
#include <QFileInfo>

namespace orvex::app {

namespace {

// Empty parts are left out with their punctuation, so a full line reads "code (key) in source:
// description" and an error with a code alone is just the code text.
QString errorLine(const HostError& error) {
    QString line = HostError::codeText(error.code());
    if (!error.moduleKey().isEmpty()) line += QStringLiteral(" (%1)").arg(error.moduleKey());
    if (!error.source().isEmpty()) line += QStringLiteral(" in %1").arg(error.source());
    if (!error.description().isEmpty()) line += QStringLiteral(": ") + error.description();
    return line;
}

// The host's language tables: "<module>.txt" files in the interface language's folder of the
// installation ("English/Quelo4.txt"). Without a table a text shows its English default.
void loadLanguageTables() {
    const QString language = HostEnvironment::guiLanguage();
    HostTranslator::setLanguage(language);
    // The language is appended directly, so the installation path has to bring its own trailing
    // separator.
    const QDir folder(HostEnvironment::installPath() + language);
    if (!folder.exists()) return;
    // The file name without its last suffix becomes the module key: "Quelo4.txt" loads as
    // "Quelo4", the module answeredLine() asks for. Sorting by name keeps the load order fixed.
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        HostTranslator::loadTable(file.completeBaseName(), language, file.absoluteFilePath());
}

// An id the factory already has is left alone, which lets registration run again for each
// HostSetup.
template <class Control> void registerControl(const char* progId) {
    auto& factory = ClassFactory::instance();
    const QString id = QString::fromLatin1(progId);
    if (!factory.hasControl(id))
        factory.registerControl(id, [](QWidget* parent) -> QWidget* { return new Control(parent); });
}

// The name of a box's answer, as its button says it.
QString answerName(int answer) {
    switch (answer) {
    case msgbox::Ok:
        return QStringLiteral("OK");
    case msgbox::Cancel:
        return QStringLiteral("Cancel");
    case msgbox::Abort:
        return QStringLiteral("Abort");
    case msgbox::Retry:
        return QStringLiteral("Retry");
    case msgbox::Ignore:
        return QStringLiteral("Ignore");
    case msgbox::Yes:
        return QStringLiteral("Yes");
    case msgbox::No:
        return QStringLiteral("No");
    default:
        return QString::number(answer);
    }
}

// A question of the run that a run without a window answers, and what each answer decides.
struct KnownQuestion {
    const char* text; // as the plug-in asks it ("number::English")
    const char* yes;
    const char* no;
};

const KnownQuestion kKnownQuestions[] = {
    {"29550::Do you want to test the remaining channels?", "the remaining channels are run",
     "the remaining channels are not run"},
};

} // namespace

QString HostSetup::answeredLine(const msgbox::Request& request, int answer, bool declined) {
    const QString text = request.text.simplified();
    const QString stopping = declined ? QStringLiteral(" (the run is being stopped)") : QString();
    for (const KnownQuestion& q : kKnownQuestions) {
        const QString key = QString::fromLatin1(q.text);
        // The box may show the English default or the translation, so both are compared. Section 1
        // of "29550::Do you want..." is the text after the number.
        if (text != key.section(QStringLiteral("::"), 1) &&
            text != HostTranslator::Translate(QStringLiteral("Quelo4"), key))
            continue;
        // Any answer other than Yes or No falls through to the general wording below.
        if (answer == msgbox::Yes) return QStringLiteral("Note: ") + QString::fromLatin1(q.yes) + stopping;
        if (answer == msgbox::No) return QStringLiteral("Note: ") + QString::fromLatin1(q.no) + stopping;
    }
    // A box with one button asks nothing; a question says what it was answered.
    if (request.answers().size() < 2) return QStringLiteral("Message: ") + text;
    // One arg() call fills all three places in a single pass, so a "%2" inside the box's own text
    // stays as it is.
    return QStringLiteral("Message: %1 (answered %2%3)")
        .arg(text, answerName(answer), declined ? QStringLiteral(": the run is being stopped") : QString());
}

HostSetup::HostSetup(Mode mode, QTextStream* out, QTextStream* err) : m_mode(mode), m_out(out), m_err(err) {
    loadLanguageTables();
    registerHostControls();

    // Errors are recorded in both modes; only the way they are shown differs. Headless without an
    // error stream, the record is all that remains.
    HostErrorService::setDisplay([this](const HostError& error) {
        const QString line = errorLine(error);
        m_errors << line;
        if (m_mode == Mode::Headless) {
            if (m_err) *m_err << line << Qt::endl;
        } else {
            msgbox::show(line, msgbox::OkOnly + msgbox::Critical, QStringLiteral("Orvex"));
        }
    });

    // Read before the new handler is set, since the destructor puts this one back.
    m_previousBoxes = msgbox::handler();
    if (m_mode == Mode::Headless) {
        msgbox::setHandler([this](const msgbox::Request& request) {
            m_boxes << request;
            // Declining applies only where No is among the buttons: a box with just OK still gets
            // its default answer.
            const bool declined = m_declining && request.answers().contains(msgbox::No);
            const int answer = declined ? int(msgbox::No) : request.defaultAnswer();
            // The listener hears the note before it is written to the output.
            if (!request.note.isEmpty()) {
                m_notes << request.note.simplified();
                if (m_noteListener) m_noteListener(m_notes.last());
            }
            if (m_out && !request.note.isEmpty()) {
                // A notice of the run's normal course: a note, not a message to act on.
                *m_out << "Note: " << request.note.simplified() << Qt::endl;
            } else if (m_out) {
                *m_out << answeredLine(request, answer, declined) << Qt::endl;
            }
            return answer;
        });
        // Notes that come without a box take the same path: recorded, told to the listener, then
        // written.
        msgbox::setNoteHandler([this](const QString& note) {
            m_notes << note.simplified();
            if (m_noteListener) m_noteListener(m_notes.last());
            if (m_out) *m_out << "Note: " << note.simplified() << Qt::endl;
        });
        m_beeps = std::make_unique<BeepRecorder>();
        HostEnvironment::setConfirmAbortHandler([] { return true; });
    }
}

// The handlers capture this object, so they are removed here, before its members are destroyed.
// The mode check mirrors the constructor: a desktop run replaced only the error display.
HostSetup::~HostSetup() {
    HostErrorService::setDisplay({});
    if (m_mode == Mode::Headless) {
        msgbox::setHandler(m_previousBoxes);
        msgbox::setNoteHandler({});
        HostEnvironment::setConfirmAbortHandler({});
    }
}

void HostSetup::registerHostControls() {
    LimitView::registerClass();
    DetailsPane::registerClass();
    WebBrowser::registerClass();
    registerControl<XHelpText>("OrvexView.XHelpText");
    registerControl<XTgToolbar>("OrvexTGCL2.XTgToolbar");
    registerControl<XTgContentPane>("OrvexTGCL2.XTgContentPane");
    registerControl<XTgProgressBar>("OrvexTGCL2.XTgProgressBar");
}

// Kept by hand beside registerHostControls(): a control added there needs its ProgID here too.
QStringList HostSetup::hostControlProgIds() {
    return {QString::fromLatin1(LimitView::kProgId),    QString::fromLatin1(DetailsPane::kProgId),
            QStringLiteral("Shell.Explorer.2"),         QStringLiteral("OrvexView.XHelpText"),
            QStringLiteral("OrvexTGCL2.XTgToolbar"),    QStringLiteral("OrvexTGCL2.XTgContentPane"),
            QStringLiteral("OrvexTGCL2.XTgProgressBar")};
}

} // namespace orvex::app
