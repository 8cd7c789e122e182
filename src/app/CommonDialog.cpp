// SPDX-License-Identifier: MIT
#include "app/CommonDialog.h"

#include "processing/CommandError.h"

namespace tessly {

QStringList CommonDialog::nameFiltersFor(const QString& filter)
{
    QStringList parts = filter.split(u'|');
    if (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    QStringList nameFilters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString& pattern = parts.at(i + 1);
        // Qt reads the patterns from the parentheses at the end of the entry; a description that
        // already shows them is used as it stands.
        const QString shown = QStringLiteral("(%1)").arg(pattern);
        nameFilters << (description.endsWith(shown) ? description
                                                    : QStringLiteral("%1 (%2)").arg(description, pattern));
    }
    return nameFilters;
}

void CommonDialog::show(FileDialogRequest::Kind kind)
{
    FileDialogRequest request;
    request.kind = kind;
    request.nameFilters = nameFiltersFor(Filter);
    request.selectedFilter = FilterIndex - 1;
    request.fileName = FileName;
    const std::optional<FileDialogAnswer> answer = prompts_.chooseFile(request);
    if (!answer) {
        if (CancelError)
            throw CommandError("the file dialog was cancelled");
        return;
    }
    FileName = answer->fileName;
    FilterIndex = answer->selectedFilter + 1;
}

} // namespace tessly
