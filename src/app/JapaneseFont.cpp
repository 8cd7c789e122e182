// SPDX-License-Identifier: MIT
#include "app/JapaneseFont.h"

#include "app/FontCatalogue.h"
#include "processing/ByteReader.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <cstdint>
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

// Far more than any family's names take; a larger length is a damaged file.
constexpr qint64 kMaxNameTableBytes = qint64{1} << 20;

// Exactly `length` bytes at `offset`, or nothing.
QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// The big-endian number of `size` bytes at `at` in `bytes`, which the caller has read in full.
qint64 bigEndian(const QByteArray& bytes, qint64 at, int size)
{
    return ByteReader(bytes, ByteReader::Order::BigEndian).number(at, size).value_or(0);
}

// The first preferred face that any installed family carries under any of its names.
QString preferredFamily(const std::vector<InstalledFamily>& installed)
{
    for (const QString& preferred : japaneseGothicFamilies()) {
        const auto match = std::find_if(installed.begin(), installed.end(), [&](const InstalledFamily& family) {
            return family.names.families.contains(preferred, Qt::CaseInsensitive);
        });
        if (match != installed.end())
            return match->listed;
    }
    return {};
}

// The names the face's own table holds, the face being loaded to read it: only for a family that the
// font catalogue does not describe.
FontNames namesOfLoadedFace(const QString& family)
{
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Japanese);
    return raw.isValid() ? namesFromNameTable(raw.fontTable("name")) : FontNames{};
}

// Adds what the catalogue says of the fonts of `entry`'s family; false when it lists none of them.
bool describeFromCatalogue(InstalledFamily& entry, const std::vector<CataloguedFont>& catalogue)
{
    bool described = false;
    for (const CataloguedFont& font : catalogue) {
        if (!font.families.contains(entry.listed, Qt::CaseInsensitive))
            continue;
        if (!described) {
            entry.file = font.file;
            entry.index = font.index;
        }
        described = true;
        for (qsizetype n = 0; n < font.families.size(); ++n) {
            if (!entry.names.families.contains(font.families[n], Qt::CaseInsensitive))
                entry.names.families.append(font.families[n]);
            if (n < font.languages.size() && font.languages[n].startsWith(QLatin1String("ja")))
                entry.names.japanese = true;
        }
    }
    entry.languageKnown = entry.names.japanese;
    return described;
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
    const auto [format, count, strings] = *header; // every format keeps its records where format 0 does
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

QByteArray nameTableOfFontFile(const QString& path, int index)
{
    // A collection ('ttcf') points at each font's table directory; a single font's starts the file. The
    // catalogue's index carries a variable font's instance in its upper half.
    const int face = index & 0xffff;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    qint64 directory = 0;
    QByteArray head = readAt(file, 0, 12);
    if (head.isEmpty())
        return {};
    if (head.startsWith("ttcf")) {
        if (face >= bigEndian(head, 8, 4))
            return {};
        const QByteArray at = readAt(file, 12 + qint64{4} * face, 4);
        if (at.isEmpty())
            return {};
        directory = bigEndian(at, 0, 4);
        head = readAt(file, directory, 12);
        if (head.isEmpty())
            return {};
    } else if (face != 0) {
        return {};
    }
    const qint64 tables = bigEndian(head, 4, 2);
    const QByteArray records = readAt(file, directory + 12, qint64{16} * tables);
    for (qint64 i = 0; i < tables && !records.isEmpty(); ++i) {
        const qint64 record = qint64{16} * i;
        if (records.mid(record, 4) != "name")
            continue;
        const qint64 length = bigEndian(records, record + 12, 4);
        return length <= kMaxNameTableBytes ? readAt(file, bigEndian(records, record + 8, 4), length) : QByteArray();
    }
    return {};
}

std::vector<InstalledFamily> installedJapaneseFamilies()
{
    const std::optional<std::vector<CataloguedFont>> catalogue = cataloguedJapaneseFonts();
    std::vector<InstalledFamily> installed;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        InstalledFamily entry{family, {}};
        if (!catalogue || !describeFromCatalogue(entry, *catalogue))
            entry.names = namesOfLoadedFace(family);
        if (!entry.names.families.contains(family, Qt::CaseInsensitive))
            entry.names.families.prepend(family);
        installed.push_back(std::move(entry));
    }
    return installed;
}

void learnWhichAreJapanese(std::vector<InstalledFamily>& installed)
{
    for (InstalledFamily& family : installed) {
        if (!family.languageKnown) {
            family.names.japanese = namesFromNameTable(nameTableOfFontFile(family.file, family.index)).japanese;
            family.languageKnown = true;
        }
        if (family.names.japanese)
            return;
    }
}

QString chooseJapaneseFamily(const std::vector<InstalledFamily>& installed)
{
    QString preferred = preferredFamily(installed);
    if (!preferred.isEmpty())
        return preferred;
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
    std::vector<InstalledFamily> installed = installedJapaneseFamilies();
    // Only when no preferred face is installed does the choice need to know which are Japanese.
    QString family = preferredFamily(installed);
    if (family.isEmpty()) {
        learnWhichAreJapanese(installed);
        family = chooseJapaneseFamily(installed);
    }
    QFont font = family.isEmpty() ? QFont() : QFont(family);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return sizedToFit(font, pointSize, maxLineHeight);
}

bool japaneseFontInstalled() { return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty(); }

} // namespace tessly
