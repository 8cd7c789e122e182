// SPDX-License-Identifier: MIT
#include "app/SystemFileDialog.h"

namespace tessly {

bool usesSystemFileDialog() { return false; }

} // namespace tessly
