// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tessly {

/// One installed font as the system's font catalogue describes it, read from the catalogue's own cache
/// without opening the font file.
struct CataloguedFont {
    QStringList families;  ///< every family name the font carries, localised ones included
    QStringList languages; ///< the language of each name in `families`, as the catalogue tags it ("en", "ja")
    QString file;          ///< where the font lies, for reading what the catalogue does not keep
    int index = 0;         ///< the font's place in a collection file
};

/// The installed fonts that cover Japanese, as the system's font catalogue (fontconfig) lists them;
/// nothing where the system keeps no such catalogue, and the names must then be read from the fonts.
[[nodiscard]] std::optional<std::vector<CataloguedFont>> cataloguedJapaneseFonts();

} // namespace tessly
