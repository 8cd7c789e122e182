// SPDX-License-Identifier: MIT
#pragma once

#include "processing/FormState.h"
#include "surfaces/ImageControl.h"

namespace tessly {

/// The preview area that a newly opened picture is fitted towards.
inline constexpr float kPreviewAreaWidth = 500.0f;
inline constexpr float kPreviewAreaHeight = 400.0f;

/// Shrinks the preview by a whole-number divisor when it is wider than the preview area, then again when
/// it is taller, turning Stretch on for each step that runs and recording the divisors in `state`.
/// Throws CommandError when a divisor falls outside the 16-bit range; the sizes set until then stay.
void fitPreview(ImageControl& preview, FormState& state);

} // namespace tessly
