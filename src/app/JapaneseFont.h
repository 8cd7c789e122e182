// SPDX-License-Identifier: MIT
#pragma once

#include "app/ControlTable.h"

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

namespace tessly {

/// Proportional Japanese Gothic faces in order of preference: the Windows face first, then the Linux ones.
/// A face matches whichever of its names it is listed under ("IPAPGothic" is listed as "IPA Pゴシック"
/// in a Japanese locale).
[[nodiscard]] QStringList japaneseGothicFamilies();

/// The family names a font's naming table ('name') holds, in every language and platform it uses.
struct FontNames {
    QStringList families;
    /// Whether one of the names is in Japanese: the face was made for Japanese text.
    bool japanese = false;
};

/// Reads the family and typographic family names (name IDs 1 and 16) out of a raw 'name' table. A table cut
/// short or pointing outside itself gives the names that lie wholly inside it.
[[nodiscard]] FontNames namesFromNameTable(const QByteArray& table);

/// The 'name' table of the font at `index` in the font file or collection at `path`, read on its own (the
/// rest of the file is not loaded); empty when the file holds no such font or table.
[[nodiscard]] QByteArray nameTableOfFontFile(const QString& path, int index);

/// An installed family that covers Japanese, as the face choice sees it.
struct InstalledFamily {
    QString listed;  ///< the name the font database lists it under, which depends on the locale
    FontNames names; ///< every family name its font carries; `listed` is among them
    /// False while names.japanese may be wrong: the font catalogue folds a Japanese name that reads as
    /// another of the font's names into that one, so only the font's own table can tell.
    bool languageKnown = true;
    QString file{}; ///< the font's file and its place there, where that table can be read
    int index = 0;
};

/// The installed families that cover Japanese, each with every name its font carries, as the system's font
/// catalogue tells them without opening a font file; only where it keeps none are the fonts' own tables read.
[[nodiscard]] std::vector<InstalledFamily> installedJapaneseFamilies();

/// Reads the 'name' table of each family whose language is not known, in order, up to the first made for
/// Japanese: what chooseJapaneseFamily() needs once no preferred face is installed.
void learnWhichAreJapanese(std::vector<InstalledFamily>& installed);

/// The listed name of the family to use among `installed`: the first face of japaneseGothicFamilies() that
/// any of them carries under any name; failing that the first one made for Japanese text; failing that the
/// first one. Empty when `installed` is empty.
[[nodiscard]] QString chooseJapaneseFamily(const std::vector<InstalledFamily>& installed);

/// The chosen Japanese face (chooseJapaneseFamily() over the installed families, regular weight) at
/// `pointSize`, or at the largest smaller size whose line is no taller than `maxLineHeight` pixels. With no
/// Japanese family installed, the default sans-serif face under the same rule about its size.
[[nodiscard]] QFont japaneseGothicFont(int pointSize, int maxLineHeight = kCaptionLineHeight);

/// Whether any installed family covers Japanese; without one the Japanese texts cannot be drawn.
[[nodiscard]] bool japaneseFontInstalled();

} // namespace tessly
