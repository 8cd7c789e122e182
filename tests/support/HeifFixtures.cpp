// SPDX-License-Identifier: MIT
#include "support/HeifFixtures.h"

#include <QFile>
#include <QString>

#include <cmath>

namespace tessly::test {

namespace {

// Fetches the bytes of HEIC and AVIF fixtures, from the folder TESSLY_HEIF_FIXTURES_MADE names
// where the build defines it, else from the copies in the Qt resources under :/heif/. A file that
// cannot be opened gives an empty array and no error.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QByteArray keptHeifFixture(const char* name) { return contentOf(QStringLiteral(":/heif/") + QLatin1String(name)); }

bool heifFixturesMade()
{
#if defined(TESSLY_HEIF_FIXTURES_MADE)
    return true;
#else
    return false;
#endif
}

QByteArray heifFixture(const char* name)
{
#if defined(TESSLY_HEIF_FIXTURES_MADE)
    return contentOf(QStringLiteral(TESSLY_HEIF_FIXTURES_MADE "/") + QLatin1String(name));
#else
    return keptHeifFixture(name);
#endif
}

std::uint32_t overWhite(std::uint32_t channel, std::uint32_t alpha, int bits)
{
    // Full strength is 2^bits − 1, so 255 for 8 bits: channel 0 at alpha 51 (a = 0.2) gives 255 ×
    // 0.8 = 204.
    const double max = std::ldexp(1.0, bits) - 1;
    const double c = channel / max;
    const double a = alpha / max;
    return std::uint32_t(std::lround(255 * (c * a + 1 - a)));
}

} // namespace tessly::test
