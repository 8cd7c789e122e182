// SPDX-License-Identifier: MIT
// A whole session as a user has it, on the real window with the real file dialogs, the keys coming in as the
// window system reports them: open a group photo, 処理, 決定, Ctrl+Alt+F, 保存. The saved file leaves no face
// of the photo uncovered. Run on Qt's xcb platform by tests/run_on_xvfb.sh, and offscreen.

#include "app/Form1.h"
#include "app/QtPrompts.h"
#include "export/JpegWriter.h"
#include "processing/Mosaic.h"
#include "processing/Parameters.h"
#include "support/DialogDriving.h"
#include "support/FaceFixtures.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace tessly {
namespace {

constexpr QSize kSize(560, 400);
constexpr std::array<test::DrawnFace, 4> kFaces{{
    {{120, 120}, 100},
    {{400, 110}, 110},
    {{160, 300}, 90},
    {{420, 290}, 100},
}};

TEST(FaceSession, CtrlAltFThenSaveLeavesNoFaceUncovered)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("group.jpg"));
    test::writeImage(test::drawnFaces(kSize, kFaces), photo, "JPG");
    QtPrompts prompts;
    Form1 window(prompts);
    prompts.setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::giveTheKeyboardTo(&window));

    test::answerTheDialogWith(photo);
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    // No window manager gives the keys back to the window once the dialog has gone.
    ASSERT_TRUE(test::giveTheKeyboardTo(&window));
    QTest::mouseClick(window.Command4, Qt::LeftButton);
    QTest::mouseClick(window.Command5, Qt::LeftButton);
    ASSERT_TRUE(window.Picture2->isVisible());
    // The picture as the window opened it, before any mosaic.
    const QImage opened = test::copyPixels(window.Picture2->box().hDC());

    QTest::mouseClick(window.Text5, Qt::LeftButton);
    test::typeText(QStringLiteral("8"));
    QTest::mouseClick(window.Text6, Qt::LeftButton);
    test::typeText(QStringLiteral("8"));
    // The rectangles the faces get, as the marks show them one by one.
    std::vector<QRect> marked;
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        test::pressKey(Qt::Key_F3);
        marked.emplace_back(QPoint(window.Text1->text().toInt(), window.Text2->text().toInt()),
                            QPoint(window.Text3->text().toInt(), window.Text4->text().toInt()));
    }
    test::pressKey(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);

    const QString saved = folder.filePath(QStringLiteral("shared.jpg"));
    test::answerTheDialogWith(saved);
    QTest::mouseClick(window.Command2, Qt::LeftButton);
    const QImage file(saved);
    ASSERT_EQ(file.size(), kSize);

    // Every face lies in a marked rectangle...
    for (const test::DrawnFace& face : kFaces) {
        const QRect oval = face.oval().toAlignedRect();
        EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [&](const QRect& r) { return r.contains(oval); }))
            << "the face at " << face.centre.x() << ", " << face.centre.y() << " is not covered";
    }
    // ...and the file is the opened picture with 8 × 8 cells over exactly those rectangles.
    PictureBox expected(float(kSize.width()) + 4, float(kSize.height()) + 4);
    expected.setPicture(StdPicture(opened));
    FormState state;
    for (const QRect& r : marked) {
        const MosaicFields fields{QString::number(r.left()),   QString::number(r.top()), QString::number(r.right()),
                                  QString::number(r.bottom()), QStringLiteral("8"),      QStringLiteral("8")};
        ASSERT_EQ(runMosaic(expected, state, fields).outcome, MosaicOutcome::Painted);
    }
    const QString reference = folder.filePath(QStringLiteral("expected.jpg"));
    ASSERT_TRUE(DCSavetoJPEG(expected.hDC(), kSize.width(), kSize.height(), reference, kSaveQuality, 0).ok());
    EXPECT_EQ(file, QImage(reference));
}

} // namespace
} // namespace tessly
