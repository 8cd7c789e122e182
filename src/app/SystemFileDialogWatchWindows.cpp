// SPDX-License-Identifier: MIT
#include "app/SystemFileDialogWatch.h"

namespace tessly {

// Nothing in the program looks at the dialog while the person answers it.
void watchFileDialog(IFileDialog* /*dialog*/) { }

} // namespace tessly
