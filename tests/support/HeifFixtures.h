// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace tessly::test {

/// The HEIC or AVIF fixture `name` (HeifSamples.h): as libheif's encoder made it for this run where the
/// build has the encoder, else the copy kept in tests/data/heif (compiled into the test program).
[[nodiscard]] QByteArray heifFixture(const char* name);

/// The kept copy of fixture `name`, whatever the build has.
[[nodiscard]] QByteArray keptHeifFixture(const char* name);

/// Whether this build made its fixtures with libheif's encoder.
[[nodiscard]] bool heifFixturesMade();

/// A channel of `bits` bits with alpha `alpha` as a viewer shows it over white, in 8 bits, worked out in
/// floating point: 255 × (c × a + 1 − a) of the fractions, rounded.
[[nodiscard]] std::uint32_t overWhite(std::uint32_t channel, std::uint32_t alpha, int bits);

} // namespace tessly::test
