// SPDX-License-Identifier: MIT
#include "app/SystemFileDialog.h"

namespace tessly {

bool usesSystemFileDialog() { return true; }

} // namespace tessly
