// SPDX-License-Identifier: MIT
#pragma once

#include "processing/Conversions.h"
#include "processing/Parameters.h"

#include <QString>
#include <QStringView>

namespace tessly {

/// Whether a column or row count as typed so far deserves the warning: its lenient number exceeds 50.
[[nodiscard]] inline bool exceedsDivisionLimit(QStringView text) { return lenientNumber(text) > kMaxDivisions; }

} // namespace tessly
