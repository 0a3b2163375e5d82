/*
 * Builds the help and usage texts of the command line as plain strings; nothing here prints, reads
 * options or keeps changing state. Help::text picks a page by topic name, and the page functions
 * of the single commands hand their usage line, body and examples to commandHelp, which adds the
 * parts that all those pages share. The general page is put together separately from the same
 * usage constants, example list and exit status table. Help::usage gives the short form, with
 * usage lines and a pointer to the fuller help. Option rules, limits and status numbers inside the
 * prose are literal text, so a change in the code that applies them has to be repeated here by
 * hand.
 */
#include "orvex/Help.h"

#include "orvex/ExitStatus.h"
#include "orvex/TestDocument.h"

namespace orvex::app {

namespace {

// Each usage constant serves three places: the command's own page, the general page and the short
// usage of Help::usage, so a changed option is edited once here. They carry no indent and no final
// newline, because the callers add both.
const char* const kUsageWindow = "orvex [--gui] [DOCUMENT]";
const char* const kUsageTests = "orvex tests";
const char* const kUsageNew = "orvex new --type CODE [--channels N] [--row ROW]... -o DOCUMENT [--force]";
const char* const kUsageSave = "orvex save DOCUMENT -o DOCUMENT [--force]";
// The continuation lines carry their own 12 spaces, since usageLine indents only the first line:
// its 2 spaces plus the 10 characters of "orvex run " put DOCUMENT at column 12, and the following
// lines start under it. Another indent in usageLine would need other spaces here.
const char* const kUsageRun =
    "orvex run DOCUMENT --channels COM:KEY=CHANNEL,... [--ports COM,...] [--out DIR]\n"
    "            [--screenshots] [--prime start|autostart|cancel] [--stop-choice all|cancel]\n"
    "            [--trigger [CHANNEL:]SECONDS,...]... [--force]";
const char* const kUsagePrint = "orvex print DOCUMENT [-o PDF] [--force]";
const char* const kUsageHelp = "orvex help [COMMAND]";
const char* const kUsageVersion = "orvex --version";

// Puts two spaces before the text and one newline after it; a usage of several lines has to bring
// the indent of its later lines itself.
QString usageLine(const char* usage) {
    return QStringLiteral("  ") + QString::fromLatin1(usage) + u'\n';
}

// The type list of the general page. The names come from TestDocument, but the codes are listed
// here and once more in newHelp with a deeper indent, so a new test type has to be added to both
// lists and to the row formats that newHelp describes.
QString typeCodes() {
    QString text;
    for (long code : {100L, 200L, 300L, 400L})
        text += QStringLiteral("  %1  %2\n").arg(code).arg(TestDocument::testTypeName(code));
    return text;
}

// Builds the status list from kExitStatuses, so every page that ends with it shows the same table.
// The width of 3 right-aligns the numbers: 7 becomes "  7" and stands under the last digit of 130,
// which keeps the meanings in one column.
QString exitStatuses() {
    QString text = QStringLiteral("Exit status (the same for every command):\n");
    for (const auto& s : kExitStatuses)
        text += QStringLiteral("  %1  %2\n").arg(s.status, 3).arg(QString::fromLatin1(s.meaning));
    return text;
}

// Writes the heading even for an empty list, which is why commandHelp leaves the call out when a
// page has no examples.
QString examples(const QStringList& commands) {
    QString text = QStringLiteral("Examples:\n");
    for (const QString& c : commands)
        text += QStringLiteral("  ") + c + u'\n';
    return text;
}

const QString kGuide = QStringLiteral("The lab user's guide: docs/USAGE.md.\n");

// A command's help: its usage, what it does (with its options), its examples, the exit statuses.
QString commandHelp(const char* usage, const QString& body, const QStringList& exampleCommands) {
    // The body has to end with its own newline: the one added after it then makes the blank line
    // before the next part. Without examples both their heading and their blank line fall away, so
    // that the exit statuses follow the body directly, as on the version page.
    return QStringLiteral("usage:\n") + usageLine(usage) + u'\n' + body + u'\n' +
           (exampleCommands.isEmpty() ? QString() : examples(exampleCommands) + u'\n') + exitStatuses() + u'\n' +
           kGuide;
}

// Shown on the run page only. With N = 60, a row that stops after 5 minutes (300 simulated
// seconds) is done in 5 real seconds. The accepted range and the two exit statuses are plain text
// here and have to match the code that reads the variable and compares the scales.
const QString kTimeScale = QStringLiteral(
    "Time scale:\n"
    "  ORVEX_TIME_SCALE=N runs the clock N times faster: N simulated seconds pass in one real\n"
    "  second, for runs against the simulator (quelo4-sim). Every program of a run reads it, so\n"
    "  set it before the simulator and the session bus start. Leave it unset (1) against real\n"
    "  analyzers. N is a number from 0.001 to 100000; any other value (not a number, 0, a\n"
    "  negative one) is refused before a test starts, with exit status 2. A run at another\n"
    "  scale than the link server's (the session's) is refused before any channel starts,\n"
    "  both scales named (exit status 3).\n");

// Where an existing file stands at -o: what new and save do with it.
const QString kReplace = QStringLiteral(
    "A file at -o that holds the results of a test (a test document that has run), or that is\n"
    "no test document, is not replaced: the command ends with exit status 2 and names it and\n"
    "how many results it holds. --force replaces it all the same. A test document without\n"
    "results, or an empty file, is replaced without a word.\n");

// The three statuses are 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15
// and gives 143, SIGHUP is 1 and gives 129. They stand in the order of the signals in the heading,
// so a signal added there needs its status at the same place.
const QString kSignalsAndLock = QStringLiteral(
    "Ctrl-C, SIGTERM, SIGHUP:\n"
    "  the run is stopped on the analyzers and what it measured is written; exit status 130,\n"
    "  143 or 129. Signals within a second of the first are one request (timeout signals the\n"
    "  program and then its process group; a closed terminal sends two SIGHUPs). A second\n"
    "  Ctrl-C a second or more later ends at once, without writing, and says what was not\n"
    "  written. A signal ignored from the start stays ignored: under nohup a run goes on when\n"
    "  its terminal closes.\n"
    "One run at a time:\n"
    "  a run holds the hidden lock file .DOCUMENT.lock beside the document it writes (beside\n"
    "  the file a symbolic link leads to). A lock file no running program holds is taken over;\n"
    "  a folder or a link in its place is named, to be removed.\n");

// A raw string, so the quotes around the row need no escapes. The row asks for 120 mL/h until 20
// mL, with STOP 0 leaving the time unused, so a channel at the set rate is done after 20/120 h,
// which is 10 minutes. The general page and the page of new both show it.
const QString kFlowExample = QStringLiteral(R"(orvex new --type 100 --channels 4 --row "120#20#0#00:00:00" -o flow.xml)");
// Goes on from the example above: it runs the same flow.xml, and its four channels, two each on
// COM3 and COM4, fill test channels 1 to 4, the rows that --channels 4 made. Change the file name
// or the channel number in both together.
const QString kFlowRun = QStringLiteral("orvex run flow.xml --ports 3,4 --channels 3:1=1,3:2=2,4:1=3,4:2=4 --out results");

// Does not go through commandHelp, because it lists every usage line with a short description and
// has parts of its own, such as the test types and the environment. It closes with the same
// examples, exit statuses and guide line in the same order, so a change to that common ending in
// commandHelp has to be made here too.
QString programHelp() {
    QString text = QStringLiteral(
        "orvex: performance tests of infusion pumps on Quelo-4 Plus analyzers.\n"
        "\n"
        "usage:\n");
    // Each entry is a small literal with its own %1, filled before it is appended. Were the text
    // joined first, a single arg call would put one usage line into every %1 at once, since arg
    // replaces all occurrences of the lowest numbered marker.
    text += QStringLiteral("  %1\n      the window on a test document (needs a display)\n").arg(kUsageWindow);
    text += QStringLiteral("  %1\n      lists the test types\n").arg(kUsageTests);
    text += QStringLiteral("  %1\n      makes a test document\n").arg(kUsageNew);
    text += QStringLiteral("  %1\n      opens a test document and saves it again\n").arg(kUsageSave);
    text += QStringLiteral("  %1\n      runs the document's tests against the analyzers, without a window\n")
                .arg(kUsageRun);
    text += QStringLiteral("  %1\n      prints the report of a test document again (PDF)\n").arg(kUsagePrint);
    text += QStringLiteral("  %1\n      this help, or a command's (also: orvex COMMAND --help)\n").arg(kUsageHelp);
    text += QStringLiteral("  %1\n      the program's version and the commit it was built from (also: orvex "
                           "version)\n")
                .arg(kUsageVersion);
    text += QStringLiteral(
        "\n"
        "An option's value follows it, or is joined to it by \"=\" (--type 100, --type=100). An\n"
        "option is given once; only --row may be given again, for the next channel row.\n");
    // The heading starts with a newline for the blank line before it, while typeCodes ends its
    // last line itself; the next literal opens with a newline for the same reason.
    text += QStringLiteral("\nTest types (orvex new --type CODE):\n") + typeCodes();
    text += QStringLiteral(
        "\n"
        "Without a display the commands tests, new, save, run and print work as they are; only\n"
        "the window needs one.\n"
        "\n"
        "Environment:\n"
        "  ORVEX_TIME_SCALE  simulated seconds per real second (against the simulator only)\n"
        "  ORVEX_REGISTRY    the settings file with the COM port map\n"
        "                    (default ~/.config/orvex/registry.ini)\n"
        "\n");
    // The examples and the exit statuses each end with one newline, so the single newline added
    // after each makes a blank line between the blocks.
    text += examples({kFlowExample, kFlowRun}) + u'\n' + exitStatuses() + u'\n' + kGuide;
    return text;
}

// Passes an empty example list, so the page goes from the description straight to the exit
// statuses. The status 2 for a missing display is text here, not taken from the table.
QString windowHelp() {
    return commandHelp(kUsageWindow,
                       QStringLiteral(
                           "Opens the window on the test document, or on a new one: the document's tests in a\n"
                           "list (\"New test\" adds one), each test's configuration, limits and result on pages\n"
                           "beside it, and the plug-in's preferences. Run runs the chosen test in its test\n"
                           "window, which asks for the analyzer channels and the priming; \"Print report...\"\n"
                           "writes the document's report (PDF).\n"
                           "\n"
                           "The window needs a display (X11 or Wayland); without one it ends at once with exit\n"
                           "status 2. The commands tests, new, save, run and print need none.\n"),
                       {});
}

QString testsHelp() {
    return commandHelp(
        kUsageTests,
        QStringLiteral("Lists the test types of the plug-in: each code (orvex new --type CODE) and name.\n"),
        {QStringLiteral("orvex tests")});
}

// Built in pieces because the type names are looked up in the middle of the option list: the
// options up to --type, then one line per type, then the remaining options with the row formats,
// and last the rule on replacing files.
QString newHelp() {
    QString text = QStringLiteral(
        "Makes a test document with one test of the type and writes it to DOCUMENT: the type's\n"
        "default settings and limits, and N channel rows that each hold ROW, or the rows of one\n"
        "--row each.\n"
        "\n"
        "Options:\n"
        "  --type CODE    the test type:\n");
    // The same codes as in typeCodes, but indented by 19 spaces: the option descriptions start at
    // column 17, and the types stand two further in as a list below "the test type:".
    for (long code : {100L, 200L, 300L, 400L})
        text += QStringLiteral("                   %1  %2\n").arg(code).arg(TestDocument::testTypeName(code));
    // The fields of a row go by position, so each example must have as many as its format line: 4
    // for Flow, 1 for Occlusion, 6 for Dual Flow and 8 for PCA. In the Dual Flow example,
    // 20#50#5#2, both rates come before both volumes: 5 mL at 20 mL/h take 15 minutes, then 2 mL
    // at 50 mL/h take 2 minutes 24 seconds.
    text += QStringLiteral(
        "  --channels N   the number of test channels (channel rows), 1 to 12 (default 1)\n"
        "  --row ROW      the settings of every channel row: the type's fields below, in order,\n"
        "                 joined by \"#\" (default: the type's default row). Given again, each\n"
        "                 --row in order is the next channel row: one --row for each channel\n"
        "                 row (as many as --channels, which may be left out then)\n"
        "  -o DOCUMENT    the document to write\n"
        "  --force        replace DOCUMENT even when it holds results (below)\n"
        "\n"
        "Rows. Rates are in mL/h (below 2001), volumes in mL, \".\" is the decimal point.\n"
        "STOP is 1 to stop each channel once TIME (hh:mm:ss) has run, 0 not to. A row whose\n"
        "channels would never stop by themselves (no stop time, and no volume or a rate of 0),\n"
        "or would stop at once (STOP 1 with TIME 00:00:00), is written with a warning: only\n"
        "the window's Stop ends its run, and orvex run refuses it.\n"
        "  100 Flow       RATE#VOLUME#STOP#TIME\n"
        "                   RATE       set flow rate (mL/h)\n"
        "                   VOLUME     volume (mL): a channel stops once it has delivered it\n"
        "                 example: 120#20#0#00:00:00 (120 mL/h until 20 mL)\n"
        "  200 Occlusion  RATE\n"
        "                   RATE       set flow rate (mL/h); a channel runs until the analyzer\n"
        "                              detects over pressure (the pump's occlusion pressure)\n"
        "                 example: 100\n"
        "  300 Dual Flow  PRIMARY RATE#SECONDARY RATE#PRIMARY VOLUME#SECONDARY VOLUME#STOP#TIME\n"
        "                   the pump runs at the primary rate (mL/h) for the primary volume (mL),\n"
        "                   then at the secondary rate for the secondary volume; a channel stops\n"
        "                   once it has delivered both volumes\n"
        "                 example: 20#50#5#2#0#00:00:00 (20 mL/h for 5 mL, then 50 mL/h for 2 mL)\n"
        "  400 PCA        DOSE#BASAL RATE#LOCKOUT#TOTAL#BOLUS#PRE-TRIGGER#STOP#TIME\n"
        "                   DOSE        loading dose (mL, below 51)\n"
        "                   BASAL RATE  basal flow rate (mL/h)\n"
        "                   LOCKOUT     lockout time after a bolus (mm:ss)\n"
        "                   TOTAL       total volume (mL): a channel stops once it has delivered it\n"
        "                   BOLUS       bolus volume (mL)\n"
        "                   PRE-TRIGGER pre-trigger time (seconds, 0 to 300)\n"
        "                 example: 1#10#01:00#6#5#0#0#00:00:00 (10 mL/h basal, boluses of 5 mL, one\n"
        "                 minute of lockout, until 6 mL)\n"
        "\n");
    // Has to stay the last part of the body: the --force option above says "below" and means this
    // paragraph. The save page uses the same constant in the same place.
    text += kReplace;
    // The examples show different ways for a run to end. In flow-5min.xml the time decides: 120
    // mL/h for 5 minutes gives 10 mL, far below the 1000 mL of the row. In flow-two-rates.xml the
    // volumes decide, and two --row options make two channel rows without --channels.
    return commandHelp(
        kUsageNew, text,
        {kFlowExample,
         QStringLiteral(R"(orvex new --type 100 --channels 2 --row "120#1000#1#00:05:00" -o flow-5min.xml)"),
         QStringLiteral(
             R"(orvex new --type 100 --row "120#20#0#00:00:00" --row "60#10#0#00:00:00" -o flow-two-rates.xml)"),
         QStringLiteral("orvex new --type 200 --channels 2 --row 100 -o occlusion.xml"),
         QStringLiteral(R"(orvex new --type 300 --channels 2 --row "20#50#5#2#0#00:00:00" -o dualflow.xml)"),
         QStringLiteral(R"(orvex new --type 400 --row "1#10#01:00#6#5#0#0#00:00:00" -o pca.xml)")});
}

QString saveHelp() {
    // The literal ends with an empty line so that kReplace, which has no newline in front, starts
    // as a paragraph of its own.
    return commandHelp(kUsageSave,
                       QStringLiteral(
                           "Opens a test document and saves it again to the second DOCUMENT, as the window\n"
                           "would save it: a check that a document can be read, or a copy of it with its\n"
                           "results.\n"
                           "\n"
                           "Options:\n"
                           "  -o DOCUMENT    the document to write (the first DOCUMENT itself saves it again)\n"
                           "  --force        replace DOCUMENT even when it holds results (below)\n"
                           "\n") + kReplace,
                       {QStringLiteral("orvex save results/flow.xml -o flow-copy.xml")});
}

QString runHelp() {
    // The text repeats facts that HeadlessRunner and RunWatch hold as code: the 2 seconds between
    // progress lines follow kProgressMs, and the exit status 3 of a refused run is kRunFailed. The
    // trigger example "30,150" with "2:60" means that test channel 1 gets demands at 30 and 150
    // seconds, while channel 2 gets one at 60 only, because its own list takes the place of the
    // common one.
    const QString text = QStringLiteral(
        "Runs every test of the document against the analyzers, one after the other, without a\n"
        "window: what the test would ask (the channels, the priming, which channels to stop) is\n"
        "answered by the options. Every 2 seconds it prints a line per channel (the time, the\n"
        "volume and rate, or the pressure), a note when a channel stops, and a line per test with\n"
        "its judgement. The rate is the average since the channel's start (Flow, PCA) or the\n"
        "instant rate (Dual Flow). Then it writes the document with the results and the report\n"
        "(PDF); a run in which no test started writes nothing. Refused before anything starts: a\n"
        "row whose channels never stop by themselves (nobody is there to press Stop; for PCA\n"
        "without a basal rate, bolus demands of --trigger too few for the total volume, or\n"
        "falling within the lockout of the bolus before), a document named like its report\n"
        "(flow.pdf: the report would replace it), and a document that another run holds (one\n"
        "run at a time writes a document). Its exit status is 0 when every test ran to its end\n"
        "and passed, 1 when at least one failed, 7 when none failed and at least one was not\n"
        "judged (a figure it judges was taken over seconds lost at the link: run it again). A\n"
        "run that may not end for a long time is bounded with timeout (timeout 2h orvex run\n"
        "...): what it measured is kept, aborted.\n"
        "\n"
        "Fewer channels than rows: a test whose configuration allows fewer channels (AllowFewer\n"
        "1) and is given fewer in --channels runs its remaining rows after the first run, as the\n"
        "window's \"test the remaining channels?\" does, on the same analyzer channels: the test\n"
        "channels not given, lowest first, on the channels of --channels in the order of their\n"
        "test channel numbers. A document of 4 rows with --channels 3:1=1,3:2=2 runs test\n"
        "channels 1 and 2, then 3 and 4 on COM3 channels 1 and 2. Without the option such a\n"
        "run is refused (exit status 3).\n"
        "\n"
        "Options:\n"
        "  --channels COM:KEY=CHANNEL,...\n"
        "        the analyzer channels that take part, one COM:KEY=CHANNEL each:\n"
        "          COM      the analyzer's COM port number (3 for COM3); the COM port map says\n"
        "                   which serial device each number is\n"
        "          KEY      the channel on that analyzer, 1 to 4\n"
        "          CHANNEL  the test channel: the document's channel row it runs (1 is the first\n"
        "                   row), and the \"Channel #\" of its results\n"
        "        two analyzers, on COM3 and COM4, with four channels each:\n"
        "          --channels 3:1=1,3:2=2,3:3=3,3:4=4,4:1=5,4:2=6,4:3=7,4:4=8\n"
        "  --ports COM,...\n"
        "        the COM ports to look for analyzers on (default: every COM port that exists);\n"
        "        each COM of --channels must be one of them\n"
        "  --out DIR\n"
        "        where the result document, the report and the screenshots go (made when\n"
        "        missing); without it the document is rewritten with its results and the\n"
        "        report goes beside it (flow.xml gives flow.pdf). A DIR/DOCUMENT that holds\n"
        "        results (of another run) or is no test document is not replaced: the run is\n"
        "        refused (exit status 2), naming it and how many results it holds\n"
        "  --force\n"
        "        replace the result document in --out even when it holds results\n"
        "  --screenshots\n"
        "        pictures of the test window as the run ended and of the result page, in\n"
        "        DIR/screenshots/ (DIR: --out, else the document's folder)\n"
        "  --prime start|autostart|cancel\n"
        "        the answer to the priming question: start (the default); autostart, where the\n"
        "        test allows it the analyzer starts each channel when it sees flow; cancel\n"
        "  --stop-choice all|cancel\n"
        "        the answer when the run asks which channels to stop: all (the default), cancel\n"
        "  --trigger SECONDS,...\n"
        "  --trigger CHANNEL:SECONDS,...\n"
        "        PCA: the seconds of each channel's own run (its records' time) at which the\n"
        "        bolus demand (the test window's \"PCA Trigger\") is given, to every test\n"
        "        channel of --channels (the run puts each on view in turn and presses the\n"
        "        button for it, as the button serves the channel the window shows): --trigger\n"
        "        30 is \"Bolus demand at 00:00:30\" however long the start took.\n"
        "        CHANNEL:SECONDS gives test channel\n"
        "        CHANNEL its own demands instead; give it once for each such channel, e.g.\n"
        "        --trigger 30,150 --trigger 2:60. The seconds of one channel go into one\n"
        "        --trigger, joined by \",\" (--trigger 20,90, not --trigger 20 --trigger 90).\n"
        "        The channels of a run of the remaining\n"
        "        channels get none. Refused for a document without a PCA test, a channel that\n"
        "        --channels does not give, a second given twice, a second 0 (the seconds\n"
        "        start at 1), a second left out (30,), several channels in one --trigger\n"
        "        (1:30,2:60: give --trigger 1:30 --trigger 2:60) and a channel written with a\n"
        "        leading zero (01:13). A demand after\n"
        "        the row's stop time is named before the run: its channel has stopped by then,\n"
        "        and it is not given.\n"
        "        The test counts LOCKOUT from the end of each bolus, and a bolus within it fails\n"
        "        the test; the pump ignores a demand during a bolus (the guide's \"PCA: demands\n"
        "        and the lockout\")\n"
        "\n");
    // The options end with an empty line, but kSignalsAndLock ends with a single newline, so one
    // more is added before the time scale to keep the sections apart.
    return commandHelp(kUsageRun, text + kSignalsAndLock + u'\n' + kTimeScale,
                     {kFlowRun,
                      QStringLiteral("orvex run occlusion.xml --ports 3 --channels 3:1=1,3:2=2 --out results "
                                     "--screenshots"),
                      QStringLiteral("orvex run pca.xml --ports 3 --channels 3:1=1 --trigger 60 --out results")});
}

// Does not use kReplace, because print follows another rule: an existing PDF is replaced without
// --force, and what needs the option is a file of another kind. The "(below)" at --force points to
// the last paragraph of this body.
QString printHelp() {
    return commandHelp(kUsagePrint,
                       QStringLiteral(
                           "Prints the report of a test document again, as the window's \"Print report...\"\n"
                           "prints it: the same pages as the report its run wrote (the head with the run and\n"
                           "its analyzers, each test's configuration, limits, result and graphs). For a report\n"
                           "that was lost, or to print a copy.\n"
                           "\n"
                           "Options:\n"
                           "  -o PDF         the report to write (default: the document's name with \".pdf\",\n"
                           "                 beside it, where orvex run puts it: flow.xml gives flow.pdf)\n"
                           "  --force        replace PDF even when it is no report (below)\n"
                           "\n"
                           "The report never replaces what the command reads (the document, the settings file\n"
                           "with the COM port map, the plug-in): the command ends with exit status 2 and names\n"
                           "it. A report already there (a PDF file) is replaced; any other file (a test document,\n"
                           "with results or without, or another file) only with --force, else the command ends\n"
                           "with exit status 2 and names it.\n"),
                       {QStringLiteral("orvex print results/flow.xml -o flow-copy.pdf")});
}

// The command names in the body are written out by hand and have to follow Help::topics; "help"
// itself is the one topic left out.
QString helpHelp() {
    return commandHelp(
        kUsageHelp,
        QStringLiteral("The program's help, or the help of a command (tests, new, save, run, print,\n"
                       "window, version).\n"),
        {});
}

QString versionHelp() {
    return commandHelp(
        kUsageVersion,
        QStringLiteral("Names the program's version and the commit it was built from, with \", with\n"
                       "uncommitted changes\" when the sources differed from it (also: orvex "
                       "version).\nThe other programs (OrvexQueloLink, quelo4-sim, quelo4-probe, "
                       "tracewin) answer\n--version so too.\n"),
        {});
}

} // namespace

// The list is built at the first call and lives until the program ends, so the returned reference
// stays valid. A name added here also needs its branch in Help::text, which otherwise returns
// nothing for it, and its line in Help::usage.
const QStringList& Help::topics() {
    static const QStringList t{QStringLiteral("tests"), QStringLiteral("new"),    QStringLiteral("save"),
                               QStringLiteral("run"),   QStringLiteral("print"),  QStringLiteral("window"),
                               QStringLiteral("help"),  QStringLiteral("version")};
    return t;
}

// Names are compared exactly, case included: "run" gives the run page, "Run" gives nothing. An
// empty topic stands for the general page and is not an error.
std::optional<QString> Help::text(const QString& topic) {
    if (topic.isEmpty()) return programHelp();
    if (topic == QLatin1String("window")) return windowHelp();
    if (topic == QLatin1String("tests")) return testsHelp();
    if (topic == QLatin1String("new")) return newHelp();
    if (topic == QLatin1String("save")) return saveHelp();
    if (topic == QLatin1String("run")) return runHelp();
    if (topic == QLatin1String("print")) return printHelp();
    if (topic == QLatin1String("help")) return helpHelp();
    if (topic == QLatin1String("version")) return versionHelp();
    // An unknown topic gives an empty optional and not an empty string, so that the caller can
    // tell it from a page and answer with its own message.
    return std::nullopt;
}

// Unlike Help::text it does not report an unknown topic: no usage line matches, and only the
// heading and the closing pointer with that name remain. A caller that needs to know has to check
// the name first.
QString Help::usage(const QString& topic) {
    QString text = QStringLiteral("usage:\n");
    // Separate conditions and not an else chain, because an empty topic has to pass through all of
    // them and collect every usage line, in the order of the general page; a named topic matches
    // one.
    if (topic.isEmpty() || topic == QLatin1String("window")) text += usageLine(kUsageWindow);
    if (topic.isEmpty() || topic == QLatin1String("tests")) text += usageLine(kUsageTests);
    if (topic.isEmpty() || topic == QLatin1String("new")) text += usageLine(kUsageNew);
    if (topic.isEmpty() || topic == QLatin1String("save")) text += usageLine(kUsageSave);
    if (topic.isEmpty() || topic == QLatin1String("run")) text += usageLine(kUsageRun);
    if (topic.isEmpty() || topic == QLatin1String("print")) text += usageLine(kUsagePrint);
    if (topic.isEmpty() || topic == QLatin1String("help")) text += usageLine(kUsageHelp);
    if (topic.isEmpty() || topic == QLatin1String("version")) text += usageLine(kUsageVersion);
    // The window is started without a command word, so its pointer is the general help, the same
    // as for no topic. For "run" the line reads "More: orvex help run".
    text += topic.isEmpty() || topic == QLatin1String("window")
                ? QStringLiteral("More: orvex help\n")
                : QStringLiteral("More: orvex help %1\n").arg(topic);
    return text;
}

} // namespace orvex::app
