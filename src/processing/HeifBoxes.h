// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

#include <optional>

class QIODevice;

namespace tessly {

/// The size the primary item of the HEIF file `file` (positioned at its start) shows at: its ispe turned by
/// its irot and cut by its clap, each in the order the item lists them. It is what libheif decodes to when
/// an encoder lists the transforms before ispe, which libheif 1.15 then leaves out of the size it reports.
/// Nothing where the boxes are missing, malformed, or larger than a header's worth (16 MiB for meta).
[[nodiscard]] std::optional<QSize> heifShownSize(QIODevice& file);

} // namespace tessly
