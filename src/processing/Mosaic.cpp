#include "processing/Mosaic.h"

#include "processing/Conversions.h"

namespace tessly {

MosaicResult runMosaic(PictureBox& picture, FormState& state, const MosaicFields& fields, const QLocale& locale)
{
    for (const QString* text : {&fields.left, &fields.top, &fields.right, &fields.bottom, &fields.columns, &fields.rows})
        if (text->isEmpty())
            return {MosaicOutcome::EmptyField, {}};

    const auto left = strictNumber(fields.left, locale);
    const auto top = strictNumber(fields.top, locale);
    const auto right = strictNumber(fields.right, locale);
    const auto bottom = strictNumber(fields.bottom, locale);
    const auto columns = strictNumber(fields.columns, locale);
    const auto rows = strictNumber(fields.rows, locale);
    if (!left || !top || !right || !bottom || !columns || !rows)
        return {MosaicOutcome::Refused, QStringLiteral("数値を入力してください")};
    const auto cellWidth = toInt16((*right - *left) / *columns);
    const auto cellHeight = toInt16((*bottom - *top) / *rows);
    if (!cellWidth || !cellHeight)
        return {MosaicOutcome::Refused, QStringLiteral("範囲が大きすぎます")};
    const double columnBound = lenientNumber(fields.columns);
    const double rowBound = lenientNumber(fields.rows);
    if (columnBound >= 51 || rowBound >= 51)
        return {MosaicOutcome::Refused, QStringLiteral("分割は50以下にしてください")};

    state.CellWidth = *cellWidth;
    state.CellHeight = *cellHeight;
    for (int r = 1; r <= rowBound; ++r) {
        for (int c = 1; c <= columnBound; ++c) {
            const auto cellLeft = toInt16(state.CellWidth * (c - 1.0) + *left);
            const auto cellTop = toInt16(state.CellHeight * (r - 1.0) + *top);
            if (!cellLeft || !cellTop)
                return {MosaicOutcome::Refused, QStringLiteral("範囲が大きすぎます")};
            state.CellLeft[c][r] = *cellLeft;
            state.CellTop[c][r] = *cellTop;
            state.CellColor[c][r] = picture.Point(*cellLeft, *cellTop);
            for (int dy = 1; dy <= state.CellHeight; ++dy)
                for (int dx = 1; dx <= state.CellWidth; ++dx)
                    picture.PSet(static_cast<float>(*cellLeft + dx - 1), static_cast<float>(*cellTop + dy - 1),
                                 state.CellColor[c][r]);
        }
    }
    return {};
}

} // namespace tessly
