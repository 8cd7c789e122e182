// SPDX-License-Identifier: MIT
#include "app/Messages.h"

#include "processing/Parameters.h"

#include <QDir>

#include <array>
#include <cstddef>

namespace tessly::messages {

namespace {

// What the window says for each kind of refusal; for Other it gives the system's own words.
struct Refusal {
    FileErrorKind kind;
    // A plain pointer to a string literal, which lets the table be constexpr and needs no freeing;
    // fileRefusal() decodes it as UTF-8.
    const char* text;
};
// The order of the entries is free, since they are looked up by kind and not by position.
constexpr std::array kRefusals{
    Refusal{FileErrorKind::NoPermission, "このファイルまたはフォルダーに書き込む権限がありません。"},
    Refusal{FileErrorKind::ReadOnlyFileSystem, "読み取り専用のドライブには書き込めません。"},
    Refusal{FileErrorKind::DiskFull, "ディスクの空き容量が足りません。"},
    Refusal{FileErrorKind::NameTooLong, "ファイル名が長すぎます。"},
    Refusal{FileErrorKind::IsFolder, "同じ名前のフォルダーがあります。"},
    Refusal{FileErrorKind::FolderMissing, "保存先のフォルダーが見つかりません。"},
    Refusal{FileErrorKind::NotAFile, "保存できるのはファイルだけです。デバイスなどには保存できません。"},
};

// As a switch would, the build checks that every kind but Other has its sentence, and one only.
constexpr bool saysEveryKindOnce()
{
    // Walks the enumerator values from 0 up to Other, so a new kind has to stand before Other to
    // be checked here.
    for (int kind = 0; kind < static_cast<int>(FileErrorKind::Other); ++kind) {
        int sentences = 0;
        for (const Refusal& refusal : kRefusals)
            sentences += static_cast<int>(refusal.kind) == kind ? 1 : 0;
        if (sentences != 1)
            return false;
    }
    // The loop never looks for an entry for Other or a value past it; comparing the sizes rules
    // out such an extra one.
    return kRefusals.size() == static_cast<std::size_t>(FileErrorKind::Other);
}
static_assert(saysEveryKindOnce());

// Searches the table for `kind`. A kind with a sentence drops `systemText`; Other has none, so its
// text comes back unchanged.
QString fileRefusal(FileErrorKind kind, const QString& systemText)
{
    for (const Refusal& refusal : kRefusals)
        if (refusal.kind == kind)
            return QString::fromUtf8(refusal.text);
    return systemText;
}

// Turns the failure into one reason for saveFailed(). With FileRefused and DiskFull, for instance,
// the sentence comes from kRefusals and `detail` is not shown.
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
        // A refusal that carries no kind is treated as Other, so the user still reads `detail`.
        return fileRefusal(result.fileError.value_or(FileErrorKind::Other), result.detail);
    }
    // Reached for None, or for a value outside the enumeration: `detail` is passed on as it is.
    return result.detail;
}

} // namespace

// The number is taken from kMaxDivisions, so the sentence follows the limit when it changes.
QString tooManyDivisions() { return QStringLiteral("分割は%1以下にしてください").arg(kMaxDivisions); }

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
    // None has no message, so the result is a null string.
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
    // Each .arg() belongs to its own literal, as it binds tighter than ?:, so both languages need
    // their own. A display of ":0" takes the place of %1 in the one chosen.
    return japanese ? QStringLiteral("tessly: 画面 %1 に接続できません（そこで応答する X サーバーや Wayland "
                                     "コンポジターがありません）")
                          .arg(display)
                    : QStringLiteral("tessly: cannot connect to the display %1 (no X server or Wayland compositor "
                                     "answers there)")
                          .arg(display);
}

} // namespace tessly::messages
