// SPDX-License-Identifier: MIT
#include "app/CommonDialog.h"
#include "processing/CommandError.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace tessly {
namespace {

TEST(CommonDialogFilter, EachDescriptionAndPatternPairBecomesOneEntry)
{
    // Descriptions and patterns alternate between the bars, so these six parts make three entries.
    // Each description already shows its pattern and is kept as it is.
    const QString open
        = QStringLiteral("すべてのファイル (*.*)|*.*|jpg ファイル (*.jpg)|*.jpg|ビットマップ ファイル (*.bmp)|*.bmp");
    EXPECT_EQ(CommonDialog::nameFiltersFor(open),
              (QStringList{QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("jpg ファイル (*.jpg)"),
                           QStringLiteral("ビットマップ ファイル (*.bmp)")}));
    // The trailing bar closes the list; it adds no entry.
    EXPECT_EQ(CommonDialog::nameFiltersFor(QStringLiteral("jpg ファイル (*.jpg)|*.jpg|")),
              QStringList{QStringLiteral("jpg ファイル (*.jpg)")});
    // A description that does not show its pattern gets it, since Qt reads patterns from the parentheses.
    EXPECT_EQ(CommonDialog::nameFiltersFor(QStringLiteral("Pictures|*.png;*.gif")),
              QStringList{QStringLiteral("Pictures (*.png;*.gif)")});
    // A description without a pattern forms no pair and is dropped, so the list can be empty even
    // when the text is not.
    EXPECT_TRUE(CommonDialog::nameFiltersFor(QString()).isEmpty());
    EXPECT_TRUE(CommonDialog::nameFiltersFor(QStringLiteral("lonely description")).isEmpty());
}

// FilterIndex counts from 1 and the request's selectedFilter from 0: the 2 set here arrives as 1,
// and the answer 0 comes back as 1. Answers are queued before the dialog is shown.
TEST(CommonDialog, PassesItsSettingsAndRemembersTheChosenName)
{
    test::ScriptedPrompts prompts;
    CommonDialog dialog(prompts);
    dialog.Filter = QStringLiteral("a (*.a)|*.a|b (*.b)|*.b|");
    dialog.FilterIndex = 2;
    prompts.answerFile(QStringLiteral("/tmp/chosen.a"), 0);
    dialog.ShowOpen();
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    EXPECT_EQ(prompts.fileRequests[0].kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(prompts.fileRequests[0].selectedFilter, 1);
    EXPECT_TRUE(prompts.fileRequests[0].fileName.isEmpty());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/chosen.a"));
    EXPECT_EQ(dialog.FilterIndex, 1);

    // The same dialog object goes on with its state: the name chosen by ShowOpen is what ShowSave
    // proposes, and the new answer then replaces it.
    prompts.answerFile(QStringLiteral("/tmp/saved.b"), 1);
    dialog.ShowSave();
    EXPECT_EQ(prompts.fileRequests[1].kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(prompts.fileRequests[1].fileName, QStringLiteral("/tmp/chosen.a"));
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/saved.b"));
}

// By default a cancel returns quietly, so a caller can notice it only by the unchanged FileName.
// With CancelError set it arrives as a CommandError, and the name must still survive the throw.
TEST(CommonDialog, CancelRaisesOnlyWithCancelErrorAndKeepsTheName)
{
    test::ScriptedPrompts prompts;
    CommonDialog dialog(prompts);
    dialog.FileName = QStringLiteral("/tmp/before.jpg");

    prompts.cancelFile();
    EXPECT_NO_THROW(dialog.ShowOpen());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/before.jpg"));

    dialog.CancelError = true;
    prompts.cancelFile();
    EXPECT_THROW(dialog.ShowSave(), CommandError);
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/before.jpg"));
}

} // namespace
} // namespace tessly
