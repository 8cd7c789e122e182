// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace tessly {
namespace {

// The window with every control shown, as 決定 leaves it.
class ShortcutTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        source = folder.filePath(QStringLiteral("work.png"));
        test::writeImage(test::patternImage(80, 60), source, "PNG");
        prompts.answerFile(source);
        click(window->Command1);
        click(window->Command4);
        click(window->Command5);
        ASSERT_TRUE(window->Text1->isVisible());
    }

    QTemporaryDir folder;
    QString source;
};

TEST_F(ShortcutTest, CtrlOOpensAndCtrlSSavesFromWhereverTheFocusIs)
{
    const std::pair<const char*, QWidget*> focused[] = {
        {"Text1", window->Text1},       {"Text5", window->Text5},       {"Combo1", window->Combo1},
        {"Command3", window->Command3}, {"Picture2", window->Picture2}, {"Command2", window->Command2},
    };
    for (const auto& [name, widget] : focused) {
        SCOPED_TRACE(name);
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
        window->Text5->setText(QStringLiteral("7"));

        // 保存 first, since 開く empties the boxes and hides them.
        const QString target = folder.filePath(QStringLiteral("%1.jpg").arg(QString::fromLatin1(name)));
        prompts.answerFile(target);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(prompts.fileRequests.empty());
        EXPECT_EQ(prompts.fileRequests.back().kind, FileDialogRequest::Kind::Save);
        EXPECT_EQ(QImage(target).size(), QSize(80, 60));
        // The key went to the shortcut, not into the box.
        EXPECT_EQ(window->Text5->text(), QStringLiteral("7"));

        const std::size_t asked = prompts.fileRequests.size();
        prompts.answerFile(source);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(prompts.fileRequests.size(), asked + 1);
        EXPECT_EQ(prompts.fileRequests.back().kind, FileDialogRequest::Kind::Open);
        // What 開く does: the start layout with the opened picture.
        EXPECT_TRUE(window->Text5->text().isEmpty());
        EXPECT_FALSE(window->Text1->isVisible());
        EXPECT_TRUE(window->Image1->isVisible());

        click(window->Command4);
        click(window->Command5);
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// The letters alone, and with Shift, are still typed.
TEST_F(ShortcutTest, TheLettersAloneAndOtherModifiersAreTyped)
{
    window->Text1->setFocus();
    QTest::keyClicks(window->Text1, QStringLiteral("soOS"));
    EXPECT_EQ(window->Text1->text(), QStringLiteral("soOS"));
    EXPECT_EQ(prompts.fileRequests.size(), 1u);
}

} // namespace
} // namespace tessly
