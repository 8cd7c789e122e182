// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace tessly {

/// A command button that Enter and keypad Enter press when it has the focus, as Space does, the way command
/// buttons behave on the desktop this window comes from. Everything else is QPushButton's.
class CommandButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tessly
