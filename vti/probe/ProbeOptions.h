#pragma once

#include "vti/HandedInAnswers.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The command line of quelo4-probe.
//   quelo4-probe --help (or -h, anywhere on the line, or help), --version (or version): the
//   program answers them before the line is parsed here
//   quelo4-probe ports
//   quelo4-probe identify <COM numbers>
//   quelo4-probe run --type 100|200|300|400 --ports <COM numbers> --channels <COM:key=test channel,...>
//                    [--rows <row,row,...>] [--autostart] [--seconds N] [--trigger <channel>@<second>,...]
struct ProbeOptions {
    enum class Command { Ports, Identify, Run };
    struct Trigger {
        int testChannel = 0;
        int second = 0;
    };

    Command command = Command::Ports;
    int testType = 0;
    std::vector<int> ports;
    std::vector<HandedInAnswers::Choice> channels;
    QStringList rows;
    bool autoStart = false;
    int seconds = 0; // 0: until Ctrl-C or every channel has stopped
    std::vector<Trigger> triggers;

    // Nothing, with `error` set, when the command line is not understood.
    static std::optional<ProbeOptions> parse(const QStringList& arguments, QString& error);
    static QString usage();
    // Whether the word is one of its commands (ports, identify, run).
    static bool isCommand(const QString& word);
    // The default settings row of a test type.
    static QString defaultRow(int testType);
};
