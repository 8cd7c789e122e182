// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessly {

/// What the common file dialog asks of the person in front of it.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    /// Entries in the toolkit's form, "description (patterns)", in the order of the dialog's list.
    QStringList nameFilters;
    /// 0-based entry preselected in the list.
    int selectedFilter = 0;
    /// The name the dialog starts from; empty for none.
    QString fileName;
};

struct FileDialogAnswer {
    QString fileName;
    int selectedFilter = 0;
};

enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };
enum class MessageIcon { None, Critical };

/// Everything that a person answers: the file dialog and the message boxes. The program uses the real
/// Qt dialogs; tests script the answers.
class Prompts {
public:
    virtual ~Prompts() = default;
    /// The chosen file, or nothing when the dialog was cancelled or closed.
    [[nodiscard]] virtual std::optional<FileDialogAnswer> chooseFile(const FileDialogRequest& request) = 0;
    /// Shows a message and tells which button closed it (a box closed otherwise counts as Cancel).
    virtual MessageAnswer showMessage(const QString& text, const QString& title, MessageButtons buttons,
                                      MessageIcon icon)
        = 0;
};

} // namespace tessly
