// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tessly {

/// How a picture's samples decode to light where it gives primaries rather than a profile.
enum class Transfer {
    SRgb,   ///< the sRGB curve
    Gamma,  ///< a pure power: light = sample ^ ColourDescription::gamma
    Bt709,  ///< the inverse of the BT.709 camera curve (also BT.601 and BT.2020)
    Linear, ///< light = sample
    Pq,     ///< SMPTE ST 2084, tone-mapped to SDR (see convertToSrgb)
    Hlg,    ///< ARIB STD-B67 / BT.2100 HLG, tone-mapped to SDR (see convertToSrgb)
};

/// The chromaticities (x, y) of red, green, blue and white, in that order.
using Chromaticities = std::array<double, 8>;

/// sRGB's own: BT.709 primaries, D65 white.
inline constexpr Chromaticities kSrgbChromaticities = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

/// A picture's colours as its file states them: an ICC profile, or primaries and a transfer, or nothing.
struct ColourDescription {
    /// The ICC profile as the file holds it; when set, the rest is not looked at.
    QByteArray icc;
    /// Without a profile: the primaries and white; nothing where the file states no colours (taken as sRGB).
    std::optional<Chromaticities> chromaticities;
    Transfer transfer = Transfer::SRgb;
    double gamma = 1.0; ///< for Transfer::Gamma

    [[nodiscard]] bool empty() const { return icc.isEmpty() && !chromaticities; }
};

/// Converts `picture`, RGB32 with every pixel opaque, in place from the colours `description` states to
/// sRGB with Little CMS: perceptual where an ICC profile has a perceptual table, else relative colorimetric
/// with black-point compensation. One transform serves every row, by bands on a few threads. Nothing is
/// converted where the picture is sRGB already (no description, or one whose transform moves no colour of a
/// test grid by more than one level), nor where the description cannot be used: a damaged or cut-off
/// profile, one for another colour space than RGB, or one whose reading would take more memory than its size
/// suggests. Such a description is ignored: the picture stays as it is, as sRGB. PQ and HLG are shown with
/// their reference white (203 cd/m²) at sRGB white and each channel clipped above it. Returns whether the
/// picture was converted; never throws for the description's sake, and Little CMS never prints.
bool convertToSrgb(QImage& picture, const ColourDescription& description);

/// A transform from a CMYK profile to sRGB, made as convertToSrgb() makes its own (the same intents, the
/// same budget, nothing printed): for a CMYK JPEG's samples, stored inverted where `inverted` (as Adobe's
/// software writes them). Unusable where the profile cannot be read or is not one of CMYK.
class CmykToSrgb {
public:
    CmykToSrgb(const QByteArray& icc, bool inverted);
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb&) = delete;
    CmykToSrgb& operator=(const CmykToSrgb&) = delete;

    [[nodiscard]] bool usable() const;
    /// `pixels` samples of four bytes (C, M, Y, K) from `cmyk` into RGB32 words at `out`.
    void convert(const uchar* cmyk, std::uint32_t* out, int pixels) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// How many threads convertToSrgb() shares a picture of `rows` rows among (the calling one included).
[[nodiscard]] int conversionThreads(int rows);

/// What reading a description and making its transform to sRGB gives, with what it took from the heap:
/// for the tests and the fuzz target.
struct ColourProbe {
    bool usable = false;         ///< a transform could be made
    bool srgb = false;           ///< … and it moves no colour (no conversion would run)
    std::size_t peakBytes = 0;   ///< the most the colour engine held at once
    std::size_t budgetBytes = 0; ///< the most it was allowed
};

/// Reads `description` and makes its transform to sRGB as convertToSrgb() would, converting nothing.
[[nodiscard]] ColourProbe probeColourDescription(const ColourDescription& description);

} // namespace tessly
