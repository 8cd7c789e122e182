// SPDX-License-Identifier: MIT
#pragma once

#include "app/Prompts.h"

#include <QString>

namespace tessly {

/// The common file dialog control: properties set before each use, and the file name it returned last,
/// which the next open or save starts from.
class CommonDialog {
public:
    explicit CommonDialog(Prompts& prompts)
        : prompts_(prompts)
    {
    }

    /// When on, cancelling the dialog throws CommandError.
    bool CancelError = false;
    /// Entries as "description|pattern|description|pattern", a trailing bar allowed.
    QString Filter;
    /// 1-based entry preselected; the dialog sets it to the entry chosen.
    int FilterIndex = 0;
    QString FileName;

    void ShowOpen() { show(FileDialogRequest::Kind::Open); }
    void ShowSave() { show(FileDialogRequest::Kind::Save); }

    /// The toolkit's filter strings for a Filter text, one per description and pattern pair.
    [[nodiscard]] static QStringList nameFiltersFor(const QString& filter);

private:
    void show(FileDialogRequest::Kind kind);

    Prompts& prompts_;
};

} // namespace tessly
