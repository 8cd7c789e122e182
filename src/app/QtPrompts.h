// SPDX-License-Identifier: MIT
#pragma once

#include "app/Prompts.h"

class QWidget;

namespace tessly {

/// The real dialogs, modal to `parent`: the system's file dialog where there is one (SystemFileDialog.h), else
/// QFileDialog; QMessageBox.
class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr)
        : parent_(parent)
    {
    }
    void setParent(QWidget* parent) { parent_ = parent; }

    [[nodiscard]] std::optional<FileDialogAnswer> chooseFile(const FileDialogRequest& request) override;
    MessageAnswer showMessage(const QString& text, const QString& title, MessageButtons buttons,
                              MessageIcon icon) override;

private:
    QWidget* parent_;
};

} // namespace tessly
