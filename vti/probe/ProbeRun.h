#pragma once

#include "vti/probe/ProbeOptions.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>
#include <cstdint>
#include <map>
#include <memory>

class CQuelo4VTI;
class HandedInAnswers;

// What quelo4-probe does: list the COM ports, identify analyzers, or drive one run through the
// access object as a test element would, printing every channel's live data string after each
// collection pass. A run ends after --seconds, when every channel has stopped, on stop(), or
// with an error when the analyzers stop delivering, deliver lines that are not records, or lose
// records.
class ProbeRun {
public:
    // Longest clock time without any live data while channels run; never less than
    // kSilenceFloorRealMs of real time, so that a high time scale cannot make it shorter than
    // the analyzer's one record a second and the link's delivery need.
    static constexpr int kSilenceLimitMs = 10000;
    static constexpr int kSilenceFloorRealMs = 5000;
    // Largest step between two records of a channel (records come once a second).
    static constexpr int kRecordGapLimitTicks = 3 * 256;

    ProbeRun(ProbeOptions options, QTextStream& out, QTextStream& err);
    ~ProbeRun();

    static int ports(QTextStream& out);
    int identify();
    int run();
    // Ends a run cleanly at its next tick (Ctrl-C).
    void stop() { m_stop = true; }

private:
    bool tick(int64_t elapsedMs);
    bool checkData();
    int fail(const QString& text);

    ProbeOptions m_options;
    QTextStream& m_out;
    QTextStream& m_err;
    std::shared_ptr<CQuelo4VTI> m_vti;
    std::shared_ptr<HandedInAnswers> m_answers;
    bool m_stop = false;
    QString m_error;
    int64_t m_lastDataMs = 0;
    QElapsedTimer m_sinceData; // real time since the last live data
    int m_rejectedSeen = 0;
    std::map<int, int64_t> m_checkedUpTo; // per channel index: history checked for gaps
    std::vector<bool> m_fired;
    std::map<int, QString> m_lost; // per channel index: why its analyzer was lost
};
