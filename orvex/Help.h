#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvex::app {

// The host program's help: the program's (`orvex --help`, `orvex help`) and each command's
// (`orvex help COMMAND`, `orvex COMMAND --help`). Every help ends with the one table of exit
// statuses (ExitStatus.h). The lab user's guide, docs/USAGE.md, repeats the examples, options and
// statuses; a test runs the guide's examples and holds the two together.
class Help {
public:
    // The commands with a help of their own, "window" (the program without a command) included.
    static const QStringList& topics();
    // The program's help for an empty topic, else the topic's; nothing for an unknown topic.
    static std::optional<QString> text(const QString& topic);
    // The usage lines of a topic (all commands for an empty one): what a mistake on the command
    // line is shown with.
    static QString usage(const QString& topic = {});
};

} // namespace orvex::app
