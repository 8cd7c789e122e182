// SPDX-License-Identifier: MIT
#include "support/DialogDriving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace tessly::test {

// Answers file dialogs and sends keys for the tests. A dialog's answer has to be arranged before
// the call that opens it, because a timer polls every 10 ms from inside the dialog's own event
// loop and hands over the modal window it finds. After ten seconds without one, the poll records a
// failure and ends. The key helpers look up the focus window at the moment of sending.
void whenTheDialogShows(std::function<void(QFileDialog*)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !deadline->hasExpired())
            return;
        // Stopped before the answer runs: an answer that spins the event loop would otherwise let
        // the timer fire again and answer twice.
        poll->stop();
        poll->deleteLater();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << (modal ? "the modal window is no file dialog" : "no file dialog came up");
            if (modal)
                modal->close();
            return;
        }
        answer(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the file dialog stayed after its answer";
            dialog->reject();
        }
    });
    poll->start();
}

void answerTheDialogWith(const QString& path)
{
    whenTheDialogShows([path](QFileDialog* dialog) {
        if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            box->setText(path);
        // QFileDialog::accept() is protected, so the call goes through QDialog; being virtual, it
        // still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWindow* focus = QGuiApplication::focusWindow();
    ASSERT_NE(focus, nullptr) << "no window has the keyboard";
    QTest::keyClick(focus, key, modifiers);
}

void typeText(const QString& text)
{
    for (const QChar c : text) {
        // Looked up again for each character, since a key may move the focus.
        QWindow* focus = QGuiApplication::focusWindow();
        ASSERT_NE(focus, nullptr) << "no window has the keyboard";
        ASSERT_LT(c.unicode(), 0x80) << "only plain keys are typed here";
        QTest::keyClick(focus, static_cast<char>(c.unicode()));
    }
}

bool giveTheKeyboardTo(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

} // namespace tessly::test
