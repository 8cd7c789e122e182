// SPDX-License-Identifier: MIT
#include "app/Messages.h"

#include <QDir>

namespace tessly::messages {

namespace {

QString fileRefusal(FileErrorKind kind, const QString& systemText)
{
    switch (kind) {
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
    case FileErrorKind::NotAFile:
        return QStringLiteral("保存できるのはファイルだけです。デバイスなどには保存できません。");
    case FileErrorKind::Other:
        break;
    }
    return systemText;
}

QString saveReason(const JpegSaveResult& result)
{
    switch (result.failure) {
    case JpegFailure::None:
        break;
    case JpegFailure::NothingToSave:
        return QStringLiteral("保存する画像がありません");
    case JpegFailure::NoPixels:
        return QStringLiteral("画像の大きさ %1 には画素がありません").arg(result.detail);
    case JpegFailure::DeviceNotOpen:
        return QStringLiteral("書き込み先が開かれていません");
    case JpegFailure::EncoderNotFound:
        return QStringLiteral("JPEG エンコーダーが見つかりません: ") + result.detail;
    case JpegFailure::EncoderLacks:
        return QStringLiteral("JPEG エンコーダーに必要な関数がありません: ") + result.detail;
    case JpegFailure::EncoderError:
        return QStringLiteral("JPEG エンコーダーのエラー: ") + result.detail;
    case JpegFailure::WriteFailed:
        return QStringLiteral("書き込みに失敗しました: ") + result.detail;
    case JpegFailure::FileRefused:
        return fileRefusal(result.fileError.value_or(FileErrorKind::Other), result.detail);
    }
    return result.detail;
}

} // namespace

QString tooManyDivisions() { return QStringLiteral("分割は50以下にしてください"); }

QString slowReduction() { return QStringLiteral("時間かかるかも"); }

QString outOfMemory() { return QStringLiteral("メモリが足りません"); }

QString mosaicRefused(MosaicRefusal why)
{
    switch (why) {
    case MosaicRefusal::None:
        break;
    case MosaicRefusal::NotANumber:
        return QStringLiteral("数値を入力してください");
    case MosaicRefusal::ZeroDivisions:
        return QStringLiteral("分割を0にはできません");
    case MosaicRefusal::TooManyDivisions:
        return tooManyDivisions();
    case MosaicRefusal::CellTooLarge:
        return QStringLiteral("範囲が大きすぎます");
    case MosaicRefusal::PositionOutOfRange:
        return QStringLiteral("座標が範囲外です");
    }
    return {};
}

QString saveFailed(const QString& fileName, const JpegSaveResult& result)
{
    // One pass of arg(), so that a name holding "%1" stays as it is.
    return QStringLiteral("保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(fileName), saveReason(result));
}

QString noDisplay(const QString& display, bool japanese)
{
    if (display.isEmpty())
        return japanese ? QStringLiteral("tessly: ウィンドウを表示する画面がありません（DISPLAY も WAYLAND_DISPLAY も"
                                         "設定されていません）")
                        : QStringLiteral("tessly: there is no display to show the window on (neither DISPLAY nor "
                                         "WAYLAND_DISPLAY is set)");
    return japanese ? QStringLiteral("tessly: 画面 %1 に接続できません（そこで応答する X サーバーや Wayland "
                                     "コンポジターがありません）")
                          .arg(display)
                    : QStringLiteral("tessly: cannot connect to the display %1 (no X server or Wayland compositor "
                                     "answers there)")
                          .arg(display);
}

} // namespace tessly::messages
