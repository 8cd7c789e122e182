#pragma once

#include <QFont>
#include <QStringList>

namespace tessly {

/// Proportional Japanese Gothic faces in order of preference: the Windows face first, then the Linux ones.
[[nodiscard]] QStringList japaneseGothicFamilies();

/// The first installed face of japaneseGothicFamilies() at `pointSize`, regular weight; a sans-serif
/// fallback when none is installed.
[[nodiscard]] QFont japaneseGothicFont(int pointSize);

} // namespace tessly
