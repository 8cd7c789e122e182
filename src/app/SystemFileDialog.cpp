// SPDX-License-Identifier: MIT
#include "app/SystemFileDialog.h"

#include <QRegularExpression>

namespace tessly {

std::vector<FileType> fileTypesFor(const QStringList& nameFilters)
{
    std::vector<FileType> types;
    types.reserve(static_cast<std::size_t>(nameFilters.size()));
    for (const QString& filter : nameFilters) {
        const QString entry = filter.trimmed();
        QString patterns = entry;
        // Qt reads the patterns from the parentheses at the end, separated by spaces or ';'; the system's
        // dialog wants them separated by ';'.
        const qsizetype open = entry.lastIndexOf(u'(');
        if (entry.endsWith(u')') && open >= 0)
            patterns = entry.mid(open + 1, entry.size() - open - 2);
        QStringList each = patterns.split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts);
        types.push_back({entry, each.join(u';')});
    }
    return types;
}

} // namespace tessly
