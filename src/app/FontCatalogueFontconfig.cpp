// SPDX-License-Identifier: MIT
#include "app/FontCatalogue.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace tessly {

namespace {

// Asks fontconfig for the fonts whose languages include Japanese and copies its answer into Qt
// types. The pattern says which fonts match, the object set which properties come back, and each
// match becomes one entry. Smart pointers own the fontconfig objects, so the early returns release
// them too.
QString text(const FcChar8* value) { return QString::fromUtf8(reinterpret_cast<const char*>(value)); }

} // namespace

std::optional<std::vector<CataloguedFont>> cataloguedJapaneseFonts()
{
    // The configuration Qt's font database was made from; fontconfig keeps it once initialised.
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    const std::unique_ptr<FcLangSet, decltype(&FcLangSetDestroy)> japanese(FcLangSetCreate(), FcLangSetDestroy);
    if (!pattern || !japanese)
        return std::nullopt;
    FcLangSetAdd(japanese.get(), reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern.get(), FC_LANG, japanese.get());
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> wanted(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, nullptr), FcObjectSetDestroy);
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), wanted.get()), FcFontSetDestroy);
    // A failed query gives nothing, while one that matches no font gives an empty list.
    if (!fonts)
        return std::nullopt;

    std::vector<CataloguedFont> catalogued;
    for (int i = 0; i < fonts->nfont; ++i) {
        const FcPattern* font = fonts->fonts[i];
        CataloguedFont entry;
        FcChar8* value = nullptr;
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &value) == FcResultMatch; ++n) {
            entry.families.append(text(value));
            FcChar8* language = nullptr;
            // A name without a language tag gets an empty string, so that languages[n] still
            // belongs to families[n].
            entry.languages.append(
                FcPatternGetString(font, FC_FAMILYLANG, n, &language) == FcResultMatch ? text(language) : QString());
        }
        if (FcPatternGetString(font, FC_FILE, 0, &value) == FcResultMatch)
            entry.file = text(value);
        // The result goes unchecked because a font without an index leaves the entry's default of
        // 0.
        FcPatternGetInteger(font, FC_INDEX, 0, &entry.index);
        catalogued.push_back(std::move(entry));
    }
    return catalogued;
}

} // namespace tessly
