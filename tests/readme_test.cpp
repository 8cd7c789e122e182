// SPDX-License-Identifier: MIT
// What the README tells users about the program's limits is what the program does.

#include "processing/PictureLoader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <bit>
#include <cstdint>

namespace tessly {
namespace {

QString readme()
{
    QFile file(QStringLiteral(TESSLY_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

// 268435456 as "268,435,456".
QString withThousands(std::int64_t value)
{
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

// The count in the Japanese way, rounded to the nearest million: 268435456 as "2 億 6800 万".
QString inOkuAndMan(std::int64_t value)
{
    const std::int64_t hundredsOfMan = (value + 500'000) / 1'000'000;
    const std::int64_t oku = hundredsOfMan / 100;
    const std::int64_t man = hundredsOfMan % 100 * 100;
    return QStringLiteral("%1 億 %2 万").arg(oku).arg(man);
}

TEST(Readme, StatesTheLargestPictureThatOpens)
{
    static_assert(std::has_single_bit(static_cast<std::uint64_t>(kMaxPicturePixels)));
    const int power = std::countr_zero(static_cast<std::uint64_t>(kMaxPicturePixels));
    const QString stated = QStringLiteral("開ける画像は %1 画素（2 の %2 乗、約 %3画素）までです。")
                               .arg(withThousands(kMaxPicturePixels))
                               .arg(power)
                               .arg(inOkuAndMan(kMaxPicturePixels));
    EXPECT_TRUE(readme().contains(stated)) << "the README should say: " << stated.toStdString();
}

} // namespace
} // namespace tessly
