// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessly::bench {

/// Runs `program` to its end in `environment`: its wall time in milliseconds, with what it printed in
/// `output` when asked, or nothing when it failed (said on stderr).
[[nodiscard]] std::optional<double> runProgram(const QString& program, const QStringList& arguments,
                                               const QProcessEnvironment& environment, QByteArray* output = nullptr);

} // namespace tessly::bench
