// SPDX-License-Identifier: MIT
#include "processing/Mosaic.h"

#include "processing/CommandError.h"
#include "processing/Conversions.h"
#include "processing/GridInputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessly {

namespace {

// Everything a run needs, worked out before the first pixel is touched so that a refusal leaves no trace.
struct GridPlan {
    std::int16_t cellWidth = 0;
    std::int16_t cellHeight = 0;
    int columns = 0; ///< columns visited; 0 when the run visits no cell
    int rows = 0;    ///< rows visited; 0 when the run visits no cell
    /// Indexed by column and row from 1; the grid is regular, so one left per column and one top per row.
    std::array<std::int16_t, FormState::kCellTableSize> cellLeft{};
    std::array<std::int16_t, FormState::kCellTableSize> cellTop{};
};

struct PlanOrRefusal {
    std::optional<GridPlan> plan;
    MosaicRefusal refusal = MosaicRefusal::None;
};

// The counters are real-valued and run from 1 while not above the bound, so the whole part of the bound
// is how many they visit. Only called with bounds in [1, 51).
int visitedCount(double bound) { return static_cast<int>(std::floor(bound)); }

// The cells' first pixels along one axis: to 16-bit of (size × (i − 1) + corner), rounded per cell.
bool placeCells(std::int16_t cellSize, double corner, int count,
                std::array<std::int16_t, FormState::kCellTableSize>& at)
{
    for (int i = 1; i <= count; ++i) {
        const std::optional<std::int16_t> position = toInt16(cellSize * (i - 1.0) + corner);
        if (!position)
            return false;
        at[static_cast<std::size_t>(i)] = *position;
    }
    return true;
}

PlanOrRefusal planGrid(const MosaicFields& fields, const QLocale& locale)
{
    const auto left = strictNumber(fields.left, locale);
    const auto top = strictNumber(fields.top, locale);
    const auto right = strictNumber(fields.right, locale);
    const auto bottom = strictNumber(fields.bottom, locale);
    const auto columns = strictNumber(fields.columns, locale);
    const auto rows = strictNumber(fields.rows, locale);
    if (!left || !top || !right || !bottom || !columns || !rows)
        return {std::nullopt, MosaicRefusal::NotANumber};
    // Dividing by 0 would give an infinity or NaN; say so rather than call it a size problem.
    if (*columns == 0 || *rows == 0)
        return {std::nullopt, MosaicRefusal::ZeroDivisions};

    // A bound past the cell table matters only when the run would reach a cell there, which takes at least
    // one row and one column.
    const double columnBound = lenientNumber(fields.columns);
    const double rowBound = lenientNumber(fields.rows);
    const bool visitsCells = columnBound >= 1 && rowBound >= 1;
    if (visitsCells && (reachesPastCellTable(columnBound) || reachesPastCellTable(rowBound)))
        return {std::nullopt, MosaicRefusal::TooManyDivisions};

    const std::optional<std::int16_t> cellWidth = toInt16((*right - *left) / *columns);
    const std::optional<std::int16_t> cellHeight = toInt16((*bottom - *top) / *rows);
    if (!cellWidth || !cellHeight)
        return {std::nullopt, MosaicRefusal::CellTooLarge};

    GridPlan plan;
    plan.cellWidth = *cellWidth;
    plan.cellHeight = *cellHeight;
    if (visitsCells) {
        plan.columns = visitedCount(columnBound);
        plan.rows = visitedCount(rowBound);
        if (!placeCells(plan.cellWidth, *left, plan.columns, plan.cellLeft)
            || !placeCells(plan.cellHeight, *top, plan.rows, plan.cellTop))
            return {std::nullopt, MosaicRefusal::PositionOutOfRange};
    }
    return {plan, MosaicRefusal::None};
}

// The pixels that the run paints, clipped to the picture: with a cell size of at least one pixel, every
// cell paints what of it lies in the picture (a cell sampled outside paints kNoPixelPaint), so these are
// known before the first cell is sampled. Each span is a row of cells across the columns the cells cover.
std::vector<PictureBox::RowSpan> paintedRows(const GridPlan& plan, int pictureWidth, int pictureHeight)
{
    std::vector<PictureBox::RowSpan> spans;
    if (plan.cellWidth < 1 || plan.cellHeight < 1)
        return spans;
    int firstColumn = pictureWidth;
    int endColumn = 0;
    for (int c = 1; c <= plan.columns; ++c) {
        const int left = plan.cellLeft[static_cast<std::size_t>(c)];
        const int from = std::max(left, 0);
        const int to = std::min(left + plan.cellWidth, pictureWidth);
        if (from < to) {
            firstColumn = std::min(firstColumn, from);
            endColumn = std::max(endColumn, to);
        }
    }
    if (firstColumn >= endColumn)
        return spans;
    for (int r = 1; r <= plan.rows; ++r) {
        const int top = plan.cellTop[static_cast<std::size_t>(r)];
        const int first = std::max(top, 0);
        const int end = std::min(top + plan.cellHeight, pictureHeight);
        if (first < end)
            spans.push_back({first, end, firstColumn, endColumn});
    }
    return spans;
}

// What PSet would do for every pixel of one cell, as spans of the off-screen rows: pixels outside the
// image are skipped. The pixels must be reserved already. The pixels written, if any.
QRect fillCell(PictureBox::RowWriter& rows, const DeviceContext& pixels, int left, int top, int width, int height,
               Color color)
{
    if (width < 1 || height < 1)
        return {};
    const int x0 = std::max(left, 0);
    const int x1 = std::min(left + width, pixels.width());
    const int y0 = std::max(top, 0);
    const int y1 = std::min(top + height, pixels.height());
    if (x0 >= x1 || y0 >= y1)
        return {};
    const std::uint32_t word = rgb32FromColor(color == kNoPixel ? PictureBox::kNoPixelPaint : color);
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* cells = rows.pixels(y, x0, x1);
        std::fill(cells, cells + (x1 - x0), word);
    }
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

MosaicResult runMosaic(PictureBox& picture, FormState& state, const MosaicFields& fields, const QLocale& locale)
{
    for (const QString* text :
         {&fields.left, &fields.top, &fields.right, &fields.bottom, &fields.columns, &fields.rows})
        if (text->isEmpty())
            return {MosaicOutcome::EmptyField, {}};

    const PlanOrRefusal planned = planGrid(fields, locale);
    if (!planned.plan)
        return {MosaicOutcome::Refused, planned.refusal};
    const GridPlan& plan = *planned.plan;
    // Every pixel the run paints gets its memory before the first pixel changes: a shared picture is
    // copied only where the cells fall, and a failure leaves the picture and the fields as they were.
    const DeviceContext pixels = picture.hDC();
    std::optional<PictureBox::RowWriter> rows = picture.reserveRows(paintedRows(plan, pixels.width(), pixels.height()));
    if (!rows)
        throw OutOfMemoryError("no memory for the rows the mosaic paints");

    state.CellWidth = plan.cellWidth;
    state.CellHeight = plan.cellHeight;
    for (int r = 1; r <= plan.rows; ++r) {
        for (int c = 1; c <= plan.columns; ++c) {
            const std::int16_t left = plan.cellLeft[static_cast<std::size_t>(c)];
            const std::int16_t top = plan.cellTop[static_cast<std::size_t>(r)];
            state.CellLeft[c][r] = left;
            state.CellTop[c][r] = top;
            // Sampled from the picture as the earlier cells of this run left it: overlapping cells see
            // their neighbour's colour.
            const Color color = picture.Point(left, top);
            state.CellColor[c][r] = color;
            rows->changed(fillCell(*rows, pixels, left, top, plan.cellWidth, plan.cellHeight, color));
        }
    }
    // The writer tells the observer of the painted cells when it goes.
    return {};
}

} // namespace tessly
