// SPDX-License-Identifier: MIT
// A whole session through the real window in a folder deeper than Windows' old 260-character limit, the
// names coming from the file dialog as it gives them; and the message for a path the system refuses.
// Windows only.

#include "support/Fixtures.h"
#include "support/LongPaths.h"
#include "support/PictureFiles.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

namespace tessly {
namespace {

using test::namesIn;
using test::readFileAt;

constexpr int kChainLength = 300;

class LongPathWindow : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(base.isValid());
        deep = test::makeFolderChain(base.path(), kChainLength);
        ASSERT_FALSE(deep.isEmpty());
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        test::removeTree(base.path());
    }

    /// The name as the dialog returns it: absolute, with the system's separators, no "\\?\".
    QString inDeep(const QString& name) const { return QDir::toNativeSeparators(deep + QLatin1Char('/') + name); }

    QTemporaryDir base;
    QString deep;
};

TEST_F(LongPathWindow, OpensReducesAndSavesOverAnExistingFile)
{
    const QString source = inDeep(QStringLiteral("元の写真.png"));
    const QString target = inDeep(QStringLiteral("保存先.jpg"));
    ASSERT_TRUE(test::writeFileAt(source, test::encoded(test::patternImage(60, 40), "PNG")));
    ASSERT_TRUE(test::writeFileAt(target, QByteArrayLiteral("an earlier save")));

    prompts.answerFile(source, 2);
    click(window->Command1);
    ASSERT_EQ(window->Image1->control().Picture().image().size(), QSize(60, 40));
    click(window->Command4);
    window->Combo1->setEditText(QStringLiteral("50%"));
    click(window->Command5);
    ASSERT_TRUE(window->Picture2->isVisible());

    prompts.answerFile(target);
    click(window->Command2);
    EXPECT_TRUE(prompts.messages.empty());
    QImage saved;
    ASSERT_TRUE(saved.loadFromData(readFileAt(target), "JPEG"));
    const PictureBox& working = window->Picture2->box();
    EXPECT_EQ(saved.size(), QSize(qRound(working.ScaleWidth()), qRound(working.ScaleHeight())));
    EXPECT_EQ(namesIn(deep), (QStringList{QStringLiteral("保存先.jpg"), QStringLiteral("元の写真.png")}));
}

TEST_F(LongPathWindow, APathTheSystemRefusesIsSaidAndNothingIsWritten)
{
    QString target = deep;
    while (test::extendedPath(target).size() <= 32767)
        target += QStringLiteral("/") + QString(200, u'f');
    target = QDir::toNativeSeparators(target + QStringLiteral("/写真.jpg"));

    const QStringList before = test::treeOf(base.path());
    prompts.answerFile(target);
    click(window->Command2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages.front().text,
              QStringLiteral("保存できませんでした。\n%1\nファイル名が長すぎます。").arg(target));
    EXPECT_EQ(prompts.messages.front().icon, MessageIcon::Critical);
    EXPECT_EQ(test::treeOf(base.path()), before);
}

} // namespace
} // namespace tessly
