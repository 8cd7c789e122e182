// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <Qt>

#include <functional>

class QFileDialog;
class QWidget;

namespace tessly::test {

/// Runs `answer` on the file dialog once it is up as the modal window, from inside its event loop. A dialog
/// that does not come, or stays after its answer, fails the test instead of holding it for ever.
void whenTheDialogShows(std::function<void(QFileDialog*)> answer);

/// Answers the next file dialog with `path` set into its name box, which opens no list of completions as
/// typing does.
void answerTheDialogWith(const QString& path);

/// Presses and releases one key in the window that has the keyboard, as the window system reports a key:
/// Qt hands it to an open popup first, as it does a person's.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

/// Types plain characters into the window that has the keyboard, one key each.
void typeText(const QString& text);

/// Makes `window` the one that gets the keys, as a desktop's window manager does with a new window; none runs
/// on the tests' X server. (QWindow::isActive() holds for a dialog while its parent is active: not enough.)
[[nodiscard]] bool giveTheKeyboardTo(QWidget* window);

} // namespace tessly::test
