// SPDX-License-Identifier: MIT
#include "support/NativeDialog.h"

namespace tessly::test {

// Qt draws its dialogs itself on these platforms: there is no system dialog to cancel.
bool cancelNativeDialog() { return false; }

} // namespace tessly::test
