// SPDX-License-Identifier: MIT
#pragma once

namespace tessly::test {

/// Presses Cancel on the system's own dialog that this thread shows, as a user would. False when the
/// thread shows none (yet): Qt's own dialogs are widgets and are closed through them instead.
bool cancelNativeDialog();

} // namespace tessly::test
