// SPDX-License-Identifier: MIT
// A session of the real program, as a person has it: the real window with the real dialogs (QtPrompts),
// "開く" on a picture, "処理", "決定", a mosaic by "実行", "保存" under a new name and "開く" on the saved file,
// then the window closed and the program ended. The dialogs are answered by typing into them (the system's
// own, on Windows, through its name box and OK button). The test that starts this program looks at what the
// session left on disk; this program checks only that each step did its part.
//
// Usage: tessly_dialog_session <picture to open> <name to save as>

#include "app/Form1.h"
#include "app/QtPrompts.h"
#include "app/SystemFileDialog.h"
#include "app/Version.h"
#include "platform/PictureDecoder.h"
#include "support/NativeDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

int failures = 0;
const char* step = "starting";

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "tessly_dialog_session: %s\n", what);
        ++failures;
    }
}

/// Types `text` as a person does: plain keys for ASCII, and what a Japanese input method commits for the rest.
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

/// Empties the name box, types `text` into it and presses Enter, after Escape on the list of completions
/// that typing may have opened.
void enter(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    type(box, text);
    if (QWidget* completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    QTest::keyClick(box, Qt::Key_Return);
}

/// Answers the next modal window, which must be the file dialog: goes to the folder of `path` and types the
/// file's own name into the name box, then Enter. Anything else that comes up is a failure, and is closed.
void typeIntoTheNextDialog(const QString& path)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    if (tessly::usesSystemFileDialog()) {
        // The system's dialog takes the whole path in its name box.
        QObject::connect(poll, &QTimer::timeout, [poll, path] {
            if (tessly::test::acceptNativeDialog(QDir::toNativeSeparators(path))) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start();
        return;
    }
    QObject::connect(poll, &QTimer::timeout, [poll, path] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->stop();
        poll->deleteLater();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* box = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!box) {
            check(false, "the modal window is not the file dialog with its name box");
            modal->close();
            return;
        }
        // Keys go to the dialog once it is the active window, as they do for a person.
        check(QTest::qWaitForWindowActive(dialog), "the file dialog did not become active");
        const QFileInfo file(path);
        // Where the dialog starts elsewhere, the user goes to the folder first (a double click, the sidebar).
        if (dialog->directory() != file.absoluteDir())
            dialog->setDirectory(file.absoluteDir());
        enter(box, file.fileName());
        if (dialog->isVisible()) {
            check(false, "Enter did not accept the typed name");
            dialog->reject();
        }
    });
    poll->start();
}

void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(tessly::kApplicationName));
#if defined(TESSLY_DECODER)
    tessly::setDecoderProgram(QString::fromUtf8(TESSLY_DECODER));
#endif
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: tessly_dialog_session <picture to open> <name to save as>\n", stderr);
        return 2;
    }
    const QString picture = arguments.at(1);
    const QString saved = arguments.at(2);
    // A dialog that nothing answers would hold the session for ever.
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "tessly_dialog_session: stuck at %s\n", step);
        std::_Exit(3);
    });

    {
        tessly::QtPrompts prompts;
        tessly::Form1 window(prompts);
        prompts.setParent(&window);
        window.show();
        check(QTest::qWaitForWindowExposed(&window), "the window did not show");

        step = "開く";
        typeIntoTheNextDialog(picture);
        click(window.Command1);
        const std::int64_t opened = window.Image1->control().Picture().Handle();
        check(opened != 0, "開く did not open the picture");

        step = "処理 and 決定";
        click(window.Command4);
        click(window.Command5);
        check(window.Picture2->isVisible(), "決定 did not show the working picture");

        step = "実行";
        QTest::mousePress(window.Picture2, Qt::LeftButton, Qt::NoModifier, {2 + 10, 2 + 10});
        QTest::mouseMove(window.Picture2, {2 + 90, 2 + 60});
        QTest::mouseRelease(window.Picture2, Qt::LeftButton, Qt::NoModifier, {2 + 90, 2 + 60});
        for (QLineEdit* count : {window.Text5, window.Text6}) {
            count->clear();
            QTest::keyClicks(count, QStringLiteral("4"));
        }
        click(window.Command3);
        check(window.state.CellWidth == 20 && window.state.CellHeight > 0, "実行 laid no mosaic");

        step = "保存";
        typeIntoTheNextDialog(saved);
        click(window.Command2);
        check(QFileInfo(saved).isFile(), "保存 wrote no file");

        step = "開く again";
        typeIntoTheNextDialog(saved);
        click(window.Command1);
        const std::int64_t reopened = window.Image1->control().Picture().Handle();
        check(reopened != 0 && reopened != opened, "開く did not open the saved picture");

        step = "closing";
        window.close();
    }
    return failures == 0 ? 0 : 1;
}
