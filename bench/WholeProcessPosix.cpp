// SPDX-License-Identifier: MIT
#include "WholeProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <time.h>

#include <cstdio>
#include <map>
#include <string>

namespace tessly::bench {

namespace {

// The clock is system-wide, so readings taken here can be subtracted from times reported by
// another process on the same clock. 2 s and 5 ns give 2000000005.
long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs `program` with the probe loaded into it; what the probe wrote, by name, and when it was started.
std::optional<std::map<std::string, double>> probe(const QString& program, const QString& folder,
                                                   const QString& session, long long& started, long long& ended)
{
    const QString out = folder + QStringLiteral("/probe.txt");
    // Figures left by an earlier run in this folder must not pass for this one's; if the program
    // writes nothing, the open below fails instead.
    QFile::remove(out);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TESSLY_PROBE_LIBRARY));
    environment.insert(QStringLiteral("TESSLY_PROBE_OUT"), out);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The bench's own environment is inherited, so the variable is removed rather than left alone:
    // a value set outside would otherwise reach a plain start-up run.
    if (session.isEmpty())
        environment.remove(QStringLiteral("TESSLY_PROBE_SESSION"));
    else
        environment.insert(QStringLiteral("TESSLY_PROBE_SESSION"), session);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    // Read before the start, so that creating the process counts in the time.
    started = monotonicNanoseconds();
    process.start(program, {});
    // -1 lifts the default limit of 30 seconds; a program that never ends therefore blocks the
    // bench here.
    const bool finished = process.waitForFinished(-1);
    ended = monotonicNanoseconds();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the probe in %s wrote nothing\n", qPrintable(program));
        return std::nullopt;
    }
    std::map<std::string, double> figures;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Skips the empty piece after the last newline. A repeated name keeps its last value.
        if (parts.size() == 2)
            figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    // Both callers read "frame" with at(), which throws on a missing key.
    if (figures.count("failed") || !figures.count("frame")) {
        std::fprintf(stderr, "the probe could not go through %s's session\n", qPrintable(program));
        return std::nullopt;
    }
    return figures;
}

} // namespace

bool canProbeWholePrograms() { return QFileInfo::exists(QStringLiteral(TESSLY_PROBE_LIBRARY)); }

QString tesslyProgram() { return QStringLiteral(TESSLY_PROGRAM); }
QString bareWindowProgram() { return QStringLiteral(TESSLY_BARE_WINDOW); }

std::optional<ProbedRun> startUp(const QString& program, const QString& folder)
{
    long long started = 0;
    long long ended = 0;
    const auto figures = probe(program, folder, {}, started, ended);
    if (!figures)
        return std::nullopt;
    // Nanoseconds to milliseconds: a frame 250000000 ns after the start gives 250.
    return ProbedRun{(figures->at("frame") - double(started)) / 1e6, figures->at("resident"), 0};
}

std::optional<ProbedRun> scriptedSession(const QString& program, const QString& folder, int percent,
                                         const QString& photo, const QString& saved)
{
    // Removed first, so that the size check below judges this run's file; a missing file has size
    // 0 there.
    QFile::remove(saved);
    long long started = 0;
    long long ended = 0;
    // Both paths go in through one arg() call, so a "%3" inside the photo's path is not taken for
    // a placeholder.
    const auto figures
        = probe(program, folder, QStringLiteral("%1|%2|%3").arg(percent).arg(photo, saved), started, ended);
    if (!figures || !figures->count("peak") || !figures->count("finished") || QFileInfo(saved).size() == 0) {
        std::fprintf(stderr, "the scripted session of %s saved nothing\n", qPrintable(program));
        return std::nullopt;
    }
    // With the start at 0, the frame at 200 ms, the last click done at 900 and the end at 950,
    // this gives 950 in all, 200 to start and 50 to exit.
    return ProbedRun{double(ended - started) / 1e6, figures->at("resident"), figures->at("peak"),
                     (figures->at("frame") - double(started)) / 1e6, (double(ended) - figures->at("finished")) / 1e6};
}

} // namespace tessly::bench
