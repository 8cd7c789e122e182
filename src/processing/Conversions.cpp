#include "processing/Conversions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tessly {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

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
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // from_chars takes a minus sign but no plus sign.
    if (i < text.size() && text[i] == u'+')
        ++i;
    const qsizetype first = i;
    if (i < text.size() && text[i] == u'-')
        ++i;

    qsizetype digits = 0;
    auto skipDigits = [&] {
        while (i < text.size() && isAsciiDigit(text[i])) {
            ++i;
            ++digits;
        }
    };
    skipDigits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        skipDigits();
    }
    if (digits == 0)
        return 0.0;

    // An exponent counts only when digits follow it: "5e" is 5, "5e2" is 500.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < text.size() && isAsciiDigit(text[j])) {
            i = j;
            while (i < text.size() && isAsciiDigit(text[i]))
                ++i;
        }
    }

    const QByteArray number = text.sliced(first, i - first).toLatin1();
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.cbegin(), number.cend(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow and underflow; tell them apart by the exponent's sign.
        const bool negative = number.startsWith('-');
        if (number.contains("e-") || number.contains("E-"))
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    Q_ASSERT(error == std::errc() && end == number.cend());
    return value;
}

std::optional<double> strictNumber(QStringView text, const QLocale& locale)
{
    const QStringView trimmed = text.trimmed();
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
