// SPDX-License-Identifier: MIT
#include "app/FontCatalogue.h"

namespace tessly {

// Windows keeps no catalogue of names apart from the fonts: they are read from the fonts themselves.
std::optional<std::vector<CataloguedFont>> cataloguedJapaneseFonts() { return std::nullopt; }

} // namespace tessly
