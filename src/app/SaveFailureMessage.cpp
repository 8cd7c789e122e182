/*
 * Turns a failed save's result into one message: a fixed Japanese template takes the path with
 * native separators and a reason picked by error kind.
 */
#include "app/SaveFailureMessage.h"

#include <QDir>

namespace tessly {
namespace {

QString reasonFor(const JpegSaveResult& result)
{
    // Without a file error there is no kind to translate, and the switch below dereferences it.
    if (!result.fileError)
        return result.reason;
    switch (*result.fileError) {
    case FileErrorKind::NoPermission:
        return QStringLiteral("このファイルまたはフォルダーに書き込む権限がありません。");
    case FileErrorKind::ReadOnlyFileSystem:
        return QStringLiteral("読み取り専用のドライブには書き込めません。");
    case FileErrorKind::DiskFull:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case FileErrorKind::NameTooLong:
        return QStringLiteral("ファイル名が長すぎます。");
    case FileErrorKind::IsFolder:
        return QStringLiteral("同じ名前のフォルダーがあります。");
    case FileErrorKind::FolderMissing:
        return QStringLiteral("保存先のフォルダーが見つかりません。");
    // Leaves the switch for the final return, so an unclassified error, such as a kind not listed
    // here, still shows the result's own text.
    case FileErrorKind::Other:
        break;
    }
    return result.reason;
}

} // namespace

QString saveFailureMessage(const QString& fileName, const JpegSaveResult& result)
{
    // One pass of arg(), so that a name holding "%1" stays as it is.
    return QStringLiteral("保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(fileName), reasonFor(result));
}

} // namespace tessly
