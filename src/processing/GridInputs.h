// SPDX-License-Identifier: MIT
#pragma once

#include "processing/Conversions.h"
#include "processing/Parameters.h"

#include <QString>
#include <QStringView>

namespace tessly {

/// Whether a column or row count as typed so far deserves the warning: its lenient number exceeds
/// kMaxDivisions.
[[nodiscard]] inline bool exceedsDivisionLimit(QStringView text) { return lenientNumber(text) > kMaxDivisions; }

/// Whether a run whose column or row bound (a lenient number) is `bound` would reach a cell past the cell
/// table, which holds subscripts 0 to kMaxDivisions: a bound below kMaxDivisions + 1 visits none.
[[nodiscard]] inline bool reachesPastCellTable(double bound) { return bound >= kMaxDivisions + 1; }

} // namespace tessly
