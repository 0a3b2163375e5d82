#pragma once

#include <QString>
#include <vector>

namespace orvex::app {

// Whether a write to an output would land on a file a command reads: the checks `run` makes on
// its result document and report, which `print` makes on its report.

// The folder entry a write to `path` replaces: a write follows a link standing at the name to the
// file at the end of its chain of links, and renames its new file over that file's name.
QString writtenEntry(const QString& path);
// Whether a write to `output` would replace the file `input`: the two lead to one folder entry,
// however they are spelt and whatever links stand at their names, or they are one file already.
bool replaces(const QString& output, const QString& input);
// How an output's name comes to lead to another file: " (... is a symbolic link to FILE)", or
// " (... is another name of it)".
QString howItLeadsThere(const QString& output);

// The files the program reads besides a document: the settings file with the COM port map and
// the plug-in library, each with what it is ("the plug-in library").
struct ProgramInput {
    QString path;
    const char* what;
};
std::vector<ProgramInput> programInputs();

} // namespace orvex::app
