#pragma once

namespace orvex::app {

// The exit statuses of the host program, one table for every command: the help prints it, the
// lab user's guide repeats it (a test holds the two together).
namespace exitstatus {
constexpr int kDone = 0;
// run: every test ran to its end and its result was kept, and at least one of them failed.
constexpr int kTestFailed = 1;
// The command line (or ORVEX_TIME_SCALE) was not understood, asked for what the document cannot
// run without a window (a test channel it has no row for, a row that never ends by itself) or
// what would replace results or an input of the run (a file with results at -o without --force,
// a report over its document), or asked for the window where there is no display.
constexpr int kUsage = 2;
// A run could not start (among others: another run holds one of its channels, or a channel could
// not be taken for it, and it never runs unguarded) or broke off; what was taken is written all
// the same, and a run that took nothing writes nothing.
constexpr int kRunFailed = 3;
// The document, the report or another output could not be written, or another run holds the
// document.
constexpr int kOutputFailed = 4;
// The plug-in could not be loaded or initialised, or cannot make the test asked for.
constexpr int kNoPlugIn = 5;
// The document could not be read.
constexpr int kDocument = 6;
// run: every test ran to its end and its result was kept, none failed, and at least one was not
// judged: a figure it judges was never measured (the link lost the seconds it stands on), so its
// pump was not shown to pass. Neither 0 nor 1: a script that signs off on 0 signs off on nothing
// unmeasured, and one that looks for 1 finds no failure that was not found.
constexpr int kNotJudged = 7;
} // namespace exitstatus

struct ExitStatusMeaning {
    int status;
    const char* meaning;
};

inline constexpr ExitStatusMeaning kExitStatuses[] = {
    {exitstatus::kDone, "done; for run: every test ran to its end, its result was kept, and it passed"},
    {exitstatus::kTestFailed,
     "run: every test ran to its end and its result was kept, and at least one failed"},
    {exitstatus::kUsage,
     "the command line or ORVEX_TIME_SCALE is not understood, or asks for what cannot run "
     "without a window or would replace results or an input of the run, or the window has "
     "no display"},
    {exitstatus::kRunFailed,
     "a run could not start (its channels run in another test or could not be taken for it, among others) or "
     "broke off; what was taken is written, and nothing when nothing was"},
    {exitstatus::kOutputFailed,
     "an output could not be written (the document, or the report of a run; a device, "
     "a pipe or a socket there is never replaced), or another run holds the document"},
    {exitstatus::kNoPlugIn, "the plug-in could not be loaded, or cannot make the test asked for"},
    {exitstatus::kDocument, "the document could not be read"},
    {exitstatus::kNotJudged,
     "run: every test ran to its end and its result was kept, none failed, and at least one "
     "was not judged, as a figure it judges was taken over seconds lost at the link: run "
     "it again"},
    // A run ended by a termination signal ends with 128 + the signal's number, as a shell gives it.
    {129, "run: stopped by SIGHUP (its terminal closed), as by Ctrl-C"},
    {130, "run: stopped by Ctrl-C (SIGINT); what it measured is written"},
    {143, "run: stopped by SIGTERM, as by Ctrl-C"},
};

} // namespace orvex::app
