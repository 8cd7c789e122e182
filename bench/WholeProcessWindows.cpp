// SPDX-License-Identifier: MIT
#include "WholeProcess.h"

namespace tessly::bench {

// A library cannot be put into a program from its environment here, so whole programs are not probed.
bool canProbeWholePrograms() { return false; }
QString tesslyProgram() { return {}; }
QString bareWindowProgram() { return {}; }
std::optional<ProbedRun> startUp(const QString&, const QString&) { return std::nullopt; }
std::optional<ProbedRun> scriptedSession(const QString&, const QString&, int, const QString&, const QString&)
{
    return std::nullopt;
}

} // namespace tessly::bench
