#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvex::sim {

// What `quelo4-sim` is told on its command line. Every number is in the units the analyzer
// works in: rates in mL/h, volumes in mL, pressures in the analyzer's pressure unit, times in
// simulated seconds.
struct SimOptions {
    int analyzers = 1;
    int firstCom = 3;
    std::optional<double> scale; // unset: ORVEX_TIME_SCALE; set: stands for that setting
    // The analyzers' clocks against the simulated time: seconds of theirs to one of it. 0.98: each
    // of their seconds lasts 1/0.98 of one (a slow crystal); everything they do and report (the
    // records' times, a demand's second) runs on their own clock.
    double clockRate = 1;
    quint32 seed = 1;
    QStringList serials; // one per analyzer, at most 5 characters, no blanks
    QString firmware = QStringLiteral("2.10");
    QSet<QString> nonFunctional; // "COM:key" entries, e.g. "3:2"
    QChar unit = QLatin1Char('m');
    // How the serial-number replies are laid out. Both put the values where identification reads
    // them (serial from character 6 to a blank, firmware at 16-19, channel serial at 6-10):
    // Prefixed "[SN ,10001 FW:V2.10]" and "[SN ,00011,1]"; Fields "[SN ,10001 ,FW,2.10]" and
    // "[SN ,00011 ,CH,1]", as analyzers with another firmware answer.
    enum class SnLayout { Prefixed, Fields };
    SnLayout snLayout = SnLayout::Prefixed;
    QString control; // control socket name or path; empty: none
    bool writePortMap = true;
    // Whether a stop ("[END,k]") is answered: an analyzer may answer it with nothing at all.
    bool stopReply = true;
    // Whether "[BYE]" is answered: no reply to it is defined, so an analyzer may say nothing (it
    // still ends every channel).
    bool byeReply = true;
    // How the parameter reply is laid out: every line bracketed, or its lines after the first
    // bare ("[PARAMS]", "P4,m,Quelo-4 Plus]", "[PARAMEND]"), as the protocol allows: it defines
    // only that the reply holds "P4," and ",Quelo-4 Plus]" and ends with "AMEND]".
    bool bareParamLines = false;
    // Simulated ms after its second's end that each second's records leave (an analyzer busy
    // elsewhere): the protocol says records come with the second, not how soon.
    int recordDelayMs = 0;
    // Whether the records due when a command comes leave before its answer. The protocol does
    // not say that they do: without, the answer comes first and the records owed after it.
    bool recordsBeforeAnswer = true;

    double noisePercent = 0;     // relative spread of the delivered flow, per second
    double occlusionLimit = 600; // over-pressure threshold of the occlusion pump
    double occlusionRise = 20;   // pressure rise per simulated second against a closed line
    double dualSecondaryRate = 50;
    double dualPrimaryVolume = 5;
    double pcaBasalRate = 10;
    double pcaBolusVolume = 5;
    double pcaBolusRate = 300;
    int pcaPause = 3;          // seconds without flow after a bolus (lockout records "t")
    double pcaLoadingDose = 0; // mL the pump gives as a bolus when it starts; 0: none
    int configureSeconds = 1;  // status "T" after a configure command
    int primeSeconds = 2;      // status "P" until the channel reports primed
    int autostartDelay = 2;    // seconds until an armed channel sees flow

    // Reads the arguments (without the program name). On a fault, nothing and `error` says why.
    static std::optional<SimOptions> parse(const QStringList& arguments, QString* error);
    // The help text of the command line.
    static QString usage();

    QString serialOf(int analyzerIndex) const;
    bool isFunctional(int com, int key) const;
};

} // namespace orvex::sim
