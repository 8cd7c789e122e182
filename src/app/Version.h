#pragma once

namespace tessly {

/// The application's title, shown in the window's caption and in message boxes that have no title of their own.
inline constexpr char kApplicationName[] = "Tessly";
inline constexpr char kApplicationVersion[] = "0.03";

} // namespace tessly
