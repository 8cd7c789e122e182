// SPDX-License-Identifier: MIT
#pragma once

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

/// The height of the labels that hold the 12-point Gothic captions: a caption's line must not be taller, or
/// the bottom of its characters is cut off.
inline constexpr int kCaptionLineHeight = 17;

/// The family names a font's naming table ('name') holds, in every language and platform it uses.
struct FontNames {
    QStringList families;
    /// Whether one of the names is in Japanese: the face was made for Japanese text.
    bool japanese = false;
};

/// Reads the family and typographic family names (name IDs 1 and 16) out of a raw 'name' table. A table cut
/// short or pointing outside itself gives the names that lie wholly inside it.
[[nodiscard]] FontNames namesFromNameTable(const QByteArray& table);

/// An installed family that covers Japanese, as the face choice sees it.
struct InstalledFamily {
    QString listed;  ///< the name the font database lists it under, which depends on the locale
    FontNames names; ///< every family name its font carries; `listed` is among them
};

/// The installed families that cover Japanese, each with every name its font carries.
[[nodiscard]] std::vector<InstalledFamily> installedJapaneseFamilies();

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
