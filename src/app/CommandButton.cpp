// SPDX-License-Identifier: MIT
#include "app/CommandButton.h"

#include <QKeyEvent>

namespace tessly {

void CommandButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A bare Enter only; Ctrl, Alt or Shift with it keep doing what they did.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Held down, the key presses once, as Space does; the repeats are swallowed, not passed on.
    if (!event->isAutoRepeat())
        click();
    event->accept();
}

} // namespace tessly
