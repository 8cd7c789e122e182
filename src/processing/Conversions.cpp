// SPDX-License-Identifier: MIT
#include "processing/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace tessly {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A Japanese input method types digits, signs, the full stop, the comma and the blank in their full-width
// forms; they read as the ASCII forms. Nothing else is folded: a circled digit or a full-width letter stays
// what it is.
QChar asciiNumberForm(QChar c)
{
    const char16_t code = c.unicode();
    if (code >= u'０' && code <= u'９')
        return QChar(u'0' + (code - u'０'));
    switch (code) {
    case u'．':
        return QChar(u'.');
    case u'，':
        return QChar(u',');
    case u'＋':
        return QChar(u'+');
    case u'－':
        return QChar(u'-');
    case u'\u3000':
        return QChar(u' ');
    default:
        return c;
    }
}

QString withAsciiNumberForms(QStringView text)
{
    QString ascii(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), ascii.begin(), asciiNumberForm);
    return ascii;
}

// The characters from which a decimal number with a full stop is written.
bool mayBelongToNumber(QChar c)
{
    return isAsciiDigit(c) || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
}

// Whether a decimal number, as from_chars read it ([-]digits[.digits][(e|E)[sign]digits]), is at least 1 in
// magnitude. Asked only of numbers beyond double's range, which lie far above 1 (an overflow) or far below
// it (an underflow): the place of the first significant digit, moved by the exponent, tells which.
bool atLeastOne(std::string_view number)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = number.starts_with('-') ? 1 : 0;
    // The place of the first significant digit: 0 for the units, 1 for the tens, -1 for the tenths.
    std::int64_t place = 0;
    std::int64_t integerDigits = 0;
    for (; i < number.size() && isDigit(number[i]); ++i)
        if (integerDigits > 0 || number[i] != '0')
            ++integerDigits;
    if (integerDigits > 0)
        place = integerDigits - 1;
    if (i < number.size() && number[i] == '.') {
        ++i;
        std::int64_t zeros = 0;
        for (; i < number.size() && number[i] == '0'; ++i)
            ++zeros;
        if (integerDigits == 0)
            place = -(zeros + 1);
        while (i < number.size() && isDigit(number[i]))
            ++i;
    }
    std::int64_t exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        // The place lies within the number's length, so an exponent beyond that length decides by its sign
        // alone; stopping there keeps the sum from overflowing.
        const auto enough = static_cast<std::int64_t>(number.size()) + 1;
        for (; i < number.size() && isDigit(number[i]) && exponent < enough; ++i)
            exponent = exponent * 10 + (number[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    return place + exponent >= 0;
}

// Rounds half to even, as the conversions everywhere in the program do, and checks the range afterwards
// so that 32767.5 (which rounds to 32768) fails while -32768.5 (which rounds to -32768) passes.
template <typename Int>
std::optional<Int> roundToInteger(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min())
        || rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

} // namespace

double lenientNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(asciiNumberForm(text[i])))
        ++i;
    // from_chars takes a minus sign but no plus sign; and after a plus sign no other sign may stand.
    if (i < text.size() && asciiNumberForm(text[i]) == u'+') {
        ++i;
        if (i < text.size() && asciiNumberForm(text[i]) == u'-')
            return 0.0;
    }

    // from_chars reads the longest number at the start of this run; what follows it is not looked at.
    std::string run;
    for (; i < text.size(); ++i) {
        const QChar c = asciiNumberForm(text[i]);
        if (!mayBelongToNumber(c))
            break;
        run.push_back(static_cast<char>(c.unicode()));
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone beyond double's range: a number at least 1 in magnitude has
        // overflowed to an infinity, a smaller one has underflowed to a zero, each keeping its sign.
        const std::string_view number(run.data(), static_cast<std::size_t>(end - run.data()));
        const bool negative = number.starts_with('-');
        const double magnitude = atLeastOne(number) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    Q_ASSERT(error == std::errc());
    return value;
}

std::optional<double> strictNumber(QStringView text, const QLocale& locale)
{
    const QString ascii = withAsciiNumberForms(text);
    const QStringView trimmed = QStringView(ascii).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = locale.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int16_t> toInt16(double value) { return roundToInteger<std::int16_t>(value); }

std::optional<std::int32_t> toInt32(double value) { return roundToInteger<std::int32_t>(value); }

QString numberToText(float value)
{
    if (value == 0.0f)
        return QStringLiteral("0"); // also for -0, which is not negative
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return QString();
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace tessly
