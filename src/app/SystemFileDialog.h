// SPDX-License-Identifier: MIT
#pragma once

#include "app/Prompts.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace tessly {

/// Whether the file dialog is the system's own rather than Qt's. On Windows it is: the common item dialog that
/// people know there, shown by the program itself so that Qt's dialog, and the settings it keeps in the
/// registry, never run. Elsewhere the desktop's dialogs (GTK's, the desktop portal's) add every chosen file to
/// the desktop's list of recent files, a record of where the pictures are; Qt's own dialog keeps none.
[[nodiscard]] bool usesSystemFileDialog();

/// Shows the system's own file dialog for `request`, modal to the window of `parent` (unowned when null), and
/// gives the chosen file. Nothing when the person cancelled it or the system could not show it. Only to be
/// called where usesSystemFileDialog() holds.
[[nodiscard]] std::optional<FileDialogAnswer> chooseWithSystemFileDialog(const FileDialogRequest& request,
                                                                         QWidget* parent);

/// One entry of the system dialog's list of file types: the text it shows and its patterns, separated by ';'.
struct FileType {
    QString name;
    QString patterns;

    bool operator==(const FileType&) const = default;
};

/// The system dialog's entries for name filters in Qt's form, "description (patterns)", in the same order. The
/// whole entry is shown; a filter without parentheses is its own pattern.
[[nodiscard]] std::vector<FileType> fileTypesFor(const QStringList& nameFilters);

} // namespace tessly
