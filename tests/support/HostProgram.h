#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace orvex::test {

// How a run of the host program ended: its exit status (-1 when it crashed or did not end) and
// what it wrote.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the host program of this build (bin/orvex) to its end, offscreen, with `environment`
// added to the test's own; a program that does not end within ten minutes is killed.
ProgramRun runHostProgram(const QStringList& arguments, const QProcessEnvironment& environment = {});

// The bytes of a file, none when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes the bytes to a file anew; false when it cannot be written.
bool writeFileBytes(const QString& path, const QByteArray& bytes);

} // namespace orvex::test
