// SPDX-License-Identifier: MIT
#pragma once

#include "processing/FormState.h"
#include "surfaces/PictureBox.h"

#include <QLocale>
#include <QString>

namespace tessly {

/// The six texts that a mosaic run reads: the corners and the counts.
struct MosaicFields {
    QString left;    ///< x of the upper-left corner
    QString top;     ///< y of the upper-left corner
    QString right;   ///< x of the lower-right corner
    QString bottom;  ///< y of the lower-right corner
    QString columns; ///< number of columns
    QString rows;    ///< number of rows
};

enum class MosaicOutcome {
    Painted,    ///< the grid was laid (possibly painting nothing, e.g. for a zero cell size)
    EmptyField, ///< a field was empty: nothing happens, silently
    Refused,    ///< the input cannot be run; nothing was painted and `refusal` says why
};

/// Why a run was refused, for the window to say.
enum class MosaicRefusal {
    None,               ///< not refused
    NotANumber,         ///< a field does not read as a number
    ZeroDivisions,      ///< a count is 0
    TooManyDivisions,   ///< the run would reach a column or row past the tables' 50
    CellTooLarge,       ///< a cell size lies outside 16 bits
    PositionOutOfRange, ///< a visited cell's position lies outside 16 bits
};

struct MosaicResult {
    MosaicOutcome outcome = MosaicOutcome::Painted;
    MosaicRefusal refusal = MosaicRefusal::None;
};

/// What runMosaic would make of `fields`, without painting: Painted when it would lay the grid, else the
/// silent stop or the refusal it would meet.
[[nodiscard]] MosaicResult checkMosaic(const MosaicFields& fields, const QLocale& locale = QLocale());

/// Lays the mosaic over `picture`: a grid of cells from the fields, each filled with its own top-left
/// pixel's colour, sampled just before the cell is filled. The whole grid is checked before anything is
/// painted: a field that is not a number, a count of 0, a cell size or a visited cell's position outside
/// 16 bits, or a visited column or row past 50 refuses the run and leaves `picture` and `state` as they were.
/// A cell whose top-left pixel lies outside the picture (colour kNoPixel) is painted black where it covers
/// the picture. Throws OutOfMemoryError, with `picture` and `state` as they were, when the rows to be
/// painted cannot get memory of their own.
[[nodiscard]] MosaicResult runMosaic(PictureBox& picture, FormState& state, const MosaicFields& fields,
                                     const QLocale& locale = QLocale());

} // namespace tessly
