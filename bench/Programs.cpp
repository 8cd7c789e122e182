// SPDX-License-Identifier: MIT
#include "Programs.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace tessly::bench {

// Runs a program to its end and returns the wall-clock milliseconds, its start included, or
// nothing if it did not start, crashed or exited with a nonzero code. Output is copied out after
// the clock is read, and on failure too.
std::optional<double> runProgram(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment, QByteArray* output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // -1 waits without a time limit; QProcess buffers the output meanwhile.
    const bool finished = process.waitForFinished(-1);
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s\n", qPrintable(program), qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return milliseconds;
}

} // namespace tessly::bench
