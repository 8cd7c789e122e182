// SPDX-License-Identifier: MIT
// Opening and saving pictures whose full paths are longer than the 260 characters that Windows once allowed,
// given as the file dialog gives them (no "\\?\" in front), and the one limit that remains. Windows only.

#include "export/JpegWriter.h"
#include "processing/PictureLoader.h"
#include "support/Fixtures.h"
#include "support/LongPaths.h"
#include "support/PictureFiles.h"
#include "surfaces/Color.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace tessly {
namespace {

using test::extendedPath;
using test::namesIn;
using test::readFileAt;
using test::writeFileAt;

// Past the old limit with room for a file name; the deepest folder alone is already longer than it.
constexpr int kChainLength = 300;
// The system's own limit on a whole path, in the "\\?\" form as much as in any other.
constexpr int kSystemLimit = 32767;

const QByteArray kPreviousFile = QByteArrayLiteral("an earlier save, kept until the new one is whole");

QImage decoded(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "JPEG");
    return image;
}

class LongPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        deep = test::makeFolderChain(base.path(), kChainLength);
        ASSERT_FALSE(deep.isEmpty()) << "cannot make a chain of folders past " << kChainLength << " characters";
        ASSERT_GT(QDir::toNativeSeparators(deep).size(), 260);
    }
    // Removed with the "\\?\" form, not by QTemporaryDir, which goes through the file code under test.
    void TearDown() override { test::removeTree(base.path()); }

    QString inDeep(const QString& name) const { return deep + QLatin1Char('/') + name; }

    QTemporaryDir base;
    QString deep;
};

TEST_F(LongPath, APictureDeeperThanTheOldLimitOpens)
{
    const QImage pattern = test::patternImage(23, 17);
    const QString png = inDeep(QStringLiteral("写真.png"));
    const QString turned = inDeep(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(writeFileAt(png, test::encoded(pattern, "PNG")));
    // The turn is read from the file's own Exif block, through a second opening of the same long name.
    ASSERT_TRUE(writeFileAt(
        turned, test::withSegments(test::encoded(pattern, "JPG", 95), {test::exifSegment(6, test::ByteOrder::Intel)})));

    for (const QString& name : {png, QDir::toNativeSeparators(png)}) {
        SCOPED_TRACE(name.toStdString());
        const StdPicture loaded = LoadPicture(name);
        ASSERT_EQ(loaded.image().size(), QSize(23, 17));
        for (const QPoint at : {QPoint(0, 0), QPoint(22, 0), QPoint(11, 9), QPoint(22, 16)})
            EXPECT_EQ(loaded.image().pixel(at) & 0xffffffu,
                      rgb32FromColor(test::patternColor(at.x(), at.y())) & 0xffffffu);
    }
    EXPECT_EQ(LoadPicture(turned).image().size(), QSize(17, 23)); // a quarter turn clockwise
}

TEST_F(LongPath, ASaveDeeperThanTheOldLimitCreatesAndReplacesTheFile)
{
    const QImage small = test::patternImage(40, 24);
    const QString fresh = inDeep(QStringLiteral("新しい.jpg"));
    JpegSaveResult result = DCSavetoJPEG(small, 40, 24, fresh, 50, 0);
    ASSERT_TRUE(result.ok()) << qPrintable(result.detail);
    EXPECT_EQ(decoded(readFileAt(fresh)).size(), QSize(40, 24));

    const QString old = inDeep(QStringLiteral("old.jpg"));
    ASSERT_TRUE(writeFileAt(old, kPreviousFile));
    // A save that fails once its temporary file is made keeps the old file and leaves nothing beside it.
    const QImage tooWide = test::patternImage(65501, 1);
    EXPECT_FALSE(DCSavetoJPEG(tooWide, tooWide.width(), 1, old, 50, 0).ok());
    EXPECT_EQ(readFileAt(old), kPreviousFile);

    result = DCSavetoJPEG(small, 30, 20, QDir::toNativeSeparators(old), 50, 0);
    ASSERT_TRUE(result.ok()) << qPrintable(result.detail);
    EXPECT_EQ(decoded(readFileAt(old)).size(), QSize(30, 20));
    EXPECT_EQ(namesIn(deep), (QStringList{QStringLiteral("old.jpg"), QStringLiteral("新しい.jpg")}));
}

TEST_F(LongPath, NamesPastTheSystemsLimitAreRefusedAsTooLongAndNothingIsWritten)
{
    // Folders that do not exist, whose names take the path up to `length` characters in the "\\?\" form.
    const auto folderOfLength = [this](int length) {
        QString folder = deep;
        while (extendedPath(folder).size() + 202 < length)
            folder += QLatin1Char('/') + QString(200, u'f');
        return folder + QLatin1Char('/') + QString(length - extendedPath(folder).size() - 1, u'g');
    };
    const struct {
        const char* name;
        QString target;
    } cases[] = {
        {"the target", folderOfLength(kSystemLimit) + QStringLiteral("/写真.jpg")},
        // The temporary file's name beside it is longer than a short target's.
        {"the temporary file beside it", folderOfLength(kSystemLimit - 4) + QStringLiteral("/a.j")},
    };
    const QStringList before = test::treeOf(base.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegSaveResult result = DCSavetoJPEG(test::patternImage(8, 8), 8, 8, c.target, 50, 0);
        EXPECT_EQ(result.failure, JpegFailure::FileRefused);
        EXPECT_EQ(result.fileError, FileErrorKind::NameTooLong) << qPrintable(result.detail);
        EXPECT_EQ(test::treeOf(base.path()), before);
    }
}

} // namespace
} // namespace tessly
