#pragma once

#include <QString>
#include <cstdint>
#include <set>
#include <utility>

namespace vti {

// The analyzer channels a run has taken, held in the link server of the session: the process
// that owns the analyzers' ports for every run of the session, and takes one call at a time, so
// that taking a channel is one step that two runs cannot both pass, whichever process they run in
// (two runs of one process too) and however close together they start. The run that finds it
// held is refused, with the run that holds it named. Nothing of it lies in a folder: no
// environment (TMPDIR), no file another user made and no file a killed run left changes what a
// run meets. A run's channels go when it lets them go, or with its process, however it ends (its
// bus connection goes, and the link server lets go of whatever it held).
//
// A run of another link server (another session, or another bus name) cannot meet these claims,
// and needs not: the serial device is open in one link server at a time (the serial control
// locks it), so that server's runs cannot reach the analyzer while a run of this one holds it.
class ChannelClaims {
public:
    ChannelClaims();
    ~ChannelClaims();
    ChannelClaims(const ChannelClaims&) = delete;
    ChannelClaims& operator=(const ChannelClaims&) = delete;

    struct Outcome {
        bool taken = false;
        QString heldBy;  // who holds it, when another run does
        QString failure; // why it could not be taken (the link server could not be asked)
    };
    // Takes the channel for this run (also when it held it before). A channel that cannot be
    // taken at all is never taken unguarded: the outcome says why, and the run is refused.
    Outcome take(int32_t comPort, int32_t key);
    void release(int32_t comPort, int32_t key);
    void releaseAll();
    // Lets go of every channel held but these.
    void keepOnly(const std::set<std::pair<int32_t, int32_t>>& channels);
    bool holds(int32_t comPort, int32_t key) const;
    // Who holds the channel when another run does; empty when it is free, this run's own, or the
    // link server cannot be asked (the take says why).
    QString heldByOther(int32_t comPort, int32_t key) const;

    // What this process runs, for a refused run to name ("a run of flow.xml"); the program and
    // its process id name it without.
    static void nameRun(const QString& what);
    // How a run of this process is named to another run: "orvex process 4711 (a run of flow.xml)".
    static QString runName();

private:
    uint32_t m_run;                               // this run among the process's runs
    std::set<std::pair<int32_t, int32_t>> m_held; // (COM port, key)
};

} // namespace vti
