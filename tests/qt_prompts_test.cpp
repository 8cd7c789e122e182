#include "app/QtPrompts.h"
#include "support/NativeDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace tessly {
namespace {

// Runs `look` on the modal dialog once it is up; it must close the dialog.
void whenModalShows(std::function<void(QWidget*)> look)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, look] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            look(modal);
        }
    });
    poll->start();
}

// Waits for the system dialog's window to come up, then cancels it; fails the test when none comes.
void cancelNativeDialogOnceShown(QDialog* dialog)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(poll, &QTimer::timeout, [poll, dialog, deadline] {
        if (test::cancelNativeDialog()) {
            poll->stop();
            poll->deleteLater();
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "the system's file dialog never showed a window";
            dialog->reject();
        }
    });
    poll->start();
}

TEST(QtPrompts, SaveDialogKeepsItsOverwriteQuestionAndOffersTheFilter)
{
    QTemporaryDir folder;
    QtPrompts prompts;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.nameFilters = {QStringLiteral("jpg ファイル (*.jpg)")};
    request.fileName = folder.filePath(QStringLiteral("kept.jpg"));

    bool looked = false;
    whenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            FAIL() << "the modal window is no file dialog";
        }
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->nameFilters(), request.nameFilters);
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder.path()).absolutePath());
        looked = true;
        if (dialog->testAttribute(Qt::WA_DontShowOnScreen)) {
            // The system's own dialog stands in for the widget (Windows). It is cancelled with its
            // Cancel button, as the user does: closed from the program, it goes through
            // IFileDialog::Close(S_OK), which Wine answers as OK with the name typed in.
            cancelNativeDialogOnceShown(dialog);
        } else {
            dialog->reject();
        }
    });
    EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
    EXPECT_TRUE(looked);
}

TEST(QtPrompts, MessageBoxTellsWhichButtonClosedIt)
{
    QtPrompts prompts;
    for (const auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
        whenModalShows([button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                FAIL() << "the modal window is no message box";
            }
            EXPECT_EQ(box->text(), QStringLiteral("時間かかるかも"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Tessly"));
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
            box->button(button)->click();
        });
        const MessageAnswer answer = prompts.showMessage(QStringLiteral("時間かかるかも"), QStringLiteral("Tessly"),
                                                         MessageButtons::OkCancel, MessageIcon::None);
        EXPECT_EQ(answer, button == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel);
    }

    whenModalShows([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            FAIL() << "the modal window is no message box";
        }
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(prompts.showMessage(QStringLiteral("保存できませんでした。"), QStringLiteral("Tessly"), MessageButtons::Ok,
                                  MessageIcon::Critical),
              MessageAnswer::Ok);
}

} // namespace
} // namespace tessly
