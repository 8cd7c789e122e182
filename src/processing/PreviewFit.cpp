// SPDX-License-Identifier: MIT
#include "processing/PreviewFit.h"

#include "processing/CommandError.h"
#include "processing/Conversions.h"

namespace tessly {

namespace {

// One fit step: divides both sizes by the whole-number divisor nearest to size / limit.
void fitStep(ImageControl& preview, float size, float limit, std::int16_t& divisor)
{
    preview.setStretch(true);
    const std::optional<std::int16_t> nearest = toInt16(static_cast<double>(size) / limit);
    if (!nearest)
        throw CommandError("the preview is too large to fit");
    divisor = *nearest;
    // Sizes are single precision, as the preview keeps them.
    preview.setWidth(preview.Width() / static_cast<float>(divisor));
    preview.setHeight(preview.Height() / static_cast<float>(divisor));
}

} // namespace

void fitPreview(ImageControl& preview, FormState& state)
{
    if (preview.Width() > kPreviewAreaWidth)
        fitStep(preview, preview.Width(), kPreviewAreaWidth, state.FitDivisorWide);
    if (preview.Height() > kPreviewAreaHeight)
        fitStep(preview, preview.Height(), kPreviewAreaHeight, state.FitDivisorTall);
}

} // namespace tessly
