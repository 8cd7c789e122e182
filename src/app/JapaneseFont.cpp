// SPDX-License-Identifier: MIT
#include "app/JapaneseFont.h"

#include "processing/ByteReader.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <optional>

namespace tessly {

namespace {

// The naming table's identifiers that the family names are told by.
enum NameId : quint32 { kFamilyNameId = 1, kTypographicFamilyNameId = 16 };
enum PlatformId : quint32 { kPlatformUnicode = 0, kPlatformMacintosh = 1, kPlatformWindows = 3 };
enum LanguageId : quint32 { kMacJapaneseLanguage = 11, kWindowsJapaneseLanguage = 0x0411 };
constexpr quint32 kMacRomanEncoding = 0;

// A name table's UTF-16 text: big-endian code units, an odd last byte left out.
QString utf16Text(QByteArrayView bytes)
{
    const ByteReader units(bytes, ByteReader::Order::BigEndian);
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>(units.number(i, 2).value_or(0))));
    return text;
}

// One name record of six 16-bit fields: the text when it is a family name in an encoding we read, else empty.
QString familyNameOf(const std::array<quint32, 6>& record, const ByteReader& table, qsizetype strings, bool& japanese)
{
    const auto [platform, encoding, language, nameId, length, offset] = record;
    if (nameId != kFamilyNameId && nameId != kTypographicFamilyNameId)
        return {};
    const std::optional<QByteArrayView> text = table.bytes(strings + offset, length);
    if (!text)
        return {};

    japanese = japanese || (platform == kPlatformWindows && language == kWindowsJapaneseLanguage)
               || (platform == kPlatformMacintosh && language == kMacJapaneseLanguage);
    if (platform == kPlatformUnicode || platform == kPlatformWindows)
        return utf16Text(*text).trimmed();
    // Family names are plain ASCII in practice; the other Mac encodings (Shift-JIS among them) are left
    // out, their Windows twins carry the same names.
    if (platform == kPlatformMacintosh && encoding == kMacRomanEncoding)
        return QString::fromLatin1(*text).trimmed();
    return {};
}

QFont sizedToFit(QFont font, int pointSize, int maxLineHeight)
{
    // Whole points, as the window's design gives them; 1 point is the floor whatever its line.
    for (int size = pointSize; size > 1; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).height() <= maxLineHeight)
            return font;
    }
    font.setPointSize(1);
    return font;
}

} // namespace

QStringList japaneseGothicFamilies()
{
    // IPA P Gothic leads the Linux faces: its line is as tall as the Windows face's, so 12-point captions
    // fit the 17-pixel labels. Noto Sans CJK JP is not among them: its taller line needs a smaller size,
    // which the fallback works out.
    return {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("TakaoPGothic"),
            QStringLiteral("VL PGothic"), QStringLiteral("IPAexGothic")};
}

FontNames namesFromNameTable(const QByteArray& table)
{
    // The naming table: format, count, offset of the strings, then count records of six 16-bit fields.
    FontNames names;
    const ByteReader reader(table, ByteReader::Order::BigEndian);
    const std::optional<std::array<quint32, 3>> header = reader.u16s<3>(0);
    if (!header)
        return names;
    const auto [format, count, strings] = *header;
    for (quint32 i = 0; i < count; ++i) {
        const std::optional<std::array<quint32, 6>> record = reader.u16s<6>(6 + qint64{12} * i);
        if (!record)
            break;
        const QString name = familyNameOf(*record, reader, strings, names.japanese);
        if (!name.isEmpty() && !names.families.contains(name, Qt::CaseInsensitive))
            names.families.append(name);
    }
    return names;
}

std::vector<InstalledFamily> installedJapaneseFamilies()
{
    std::vector<InstalledFamily> installed;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        QFont font(family);
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Japanese);
        InstalledFamily entry{family, raw.isValid() ? namesFromNameTable(raw.fontTable("name")) : FontNames{}};
        if (!entry.names.families.contains(family, Qt::CaseInsensitive))
            entry.names.families.prepend(family);
        installed.push_back(std::move(entry));
    }
    return installed;
}

QString chooseJapaneseFamily(const std::vector<InstalledFamily>& installed)
{
    for (const QString& preferred : japaneseGothicFamilies()) {
        const auto match = std::find_if(installed.begin(), installed.end(), [&](const InstalledFamily& family) {
            return family.names.families.contains(preferred, Qt::CaseInsensitive);
        });
        if (match != installed.end())
            return match->listed;
    }
    // Qt lists every family that covers Japanese, Chinese and Korean faces among them; one made for
    // Japanese draws its characters the Japanese way.
    const auto madeForJapanese = std::find_if(installed.begin(), installed.end(),
                                              [](const InstalledFamily& family) { return family.names.japanese; });
    if (madeForJapanese != installed.end())
        return madeForJapanese->listed;
    return installed.empty() ? QString() : installed.front().listed;
}

QFont japaneseGothicFont(int pointSize, int maxLineHeight)
{
    const QString family = chooseJapaneseFamily(installedJapaneseFamilies());
    QFont font = family.isEmpty() ? QFont() : QFont(family);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return sizedToFit(font, pointSize, maxLineHeight);
}

bool japaneseFontInstalled() { return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty(); }

} // namespace tessly
