// SPDX-License-Identifier: MIT
#include "app/DroppedFile.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace tessly {

// Tests the data, its first URL and that URL's path in turn; the first failed test yields nothing.
std::optional<QString> droppedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return std::nullopt;
    QString fileName = urls.constFirst().toLocalFile();
    // A path that does not exist is no folder either, so it passes.
    if (fileName.isEmpty() || QFileInfo(fileName).isDir())
        return std::nullopt;
    return fileName;
}

} // namespace tessly
