// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace tessly {

/// The value of the longest leading part of `text` that reads as a decimal number (leading blanks skipped,
/// one optional sign, digits with a full stop as the decimal point whatever the locale, an optional exponent);
/// 0 when the text begins with no number. "25%" gives 25, "+-5" gives 0. The full-width digits, signs,
/// full stop, comma and the ideographic space read as their ASCII forms ("５０" gives 50). A magnitude
/// beyond double gives an infinity, one too small for it a zero, each with the number's sign.
[[nodiscard]] double lenientNumber(QStringView text);

/// The number that the whole of `text` reads as under `locale` (its decimal and group separators),
/// blanks before and after allowed, after the full-width forms that lenientNumber() folds are read as
/// their ASCII forms; nothing for the empty text, any other text, or a value beyond double.
[[nodiscard]] std::optional<double> strictNumber(QStringView text, const QLocale& locale = QLocale());

/// The nearest 16-bit integer, halves to the even neighbour (12.5 gives 12, 13.5 gives 14); nothing when
/// the rounded value lies outside the 16-bit signed range or the value is not finite.
[[nodiscard]] std::optional<std::int16_t> toInt16(double value);

/// The same rounding into the 32-bit signed range.
[[nodiscard]] std::optional<std::int32_t> toInt32(double value);

/// The shortest plain decimal text that reads back as `value` in single precision: no exponent, no leading
/// blank, a minus sign only when negative, no decimal point for a whole number.
[[nodiscard]] QString numberToText(float value);

} // namespace tessly
