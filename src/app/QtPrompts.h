// SPDX-License-Identifier: MIT
#pragma once

#include "app/Prompts.h"

class QWidget;

namespace tessly {

/// The real dialogs: QFileDialog and QMessageBox, modal to `parent`.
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
