// SPDX-License-Identifier: MIT
#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessly {

/// How one pixel with alpha is laid out in a row: `Word` holds the pixel, `load` reads pixel `x` of a row,
/// `kMax` is full strength of a channel and `kRed` … `kAlpha` are where the channels stand in the word.
/// These are Qt's own layouts, 8 bits a channel in a native ARGB32 word or 16 in an RGBA64 one; libheif's
/// interleaved rows have theirs beside its reader.
template <typename WordType, WordType Max, int Red, int Green, int Blue, int Alpha>
struct PackedChannels {
    using Word = WordType;
    static constexpr Word kMax = Max;
    static constexpr int kRed = Red;
    static constexpr int kGreen = Green;
    static constexpr int kBlue = Blue;
    static constexpr int kAlpha = Alpha;
    static Word load(const uchar* row, qsizetype x)
    {
        Word word;
        std::memcpy(&word, row + x * qsizetype(sizeof word), sizeof word);
        return word;
    }
};
using EightBitChannels = PackedChannels<std::uint32_t, 0xff, 16, 8, 0, 24>;
using SixteenBitChannels = PackedChannels<std::uint64_t, 0xffff, 0, 16, 32, 48>;

/// One row as a viewer shows it, over white, into RGB32 words: each channel c of alpha a (fractions of
/// kMax) gives 255 × (c × a + 1 − a), or 255 × (c + 1 − a) when c is premultiplied, rounded once to the
/// nearest 8-bit level; a picture without alpha (a = kMax) is thereby only rounded to 8 bits. The arithmetic
/// is ours because Qt's premultiplication rounds some halves down. A premultiplied channel above its alpha,
/// which no valid file holds, saturates at white, so that nothing under alpha 0 ever shows.
template <typename Channels>
void compositeOverWhite(const uchar* in, std::uint32_t* out, qsizetype width, bool premultiplied)
{
    using Sum = std::uint64_t;
    constexpr Sum kMax = Channels::kMax;
    // The sums below count in 1/max² of full strength: times 255, rounded, they are 8-bit levels.
    constexpr Sum kFull = kMax * kMax;
    for (qsizetype x = 0; x < width; ++x) {
        const typename Channels::Word word = Channels::load(in, x);
        const Sum alpha = Sum(word >> Channels::kAlpha) & kMax;
        const Sum weight = premultiplied ? kMax : alpha;
        const Sum white = kMax * (kMax - alpha);
        const auto level = [&](int shift) {
            const Sum sum = (Sum(word >> shift) & kMax) * weight + white;
            return std::uint32_t(std::min<Sum>((sum * 0xff + kFull / 2) / kFull, 0xff));
        };
        out[x] = 0xff000000u | level(Channels::kRed) << 16 | level(Channels::kGreen) << 8 | level(Channels::kBlue);
    }
}

} // namespace tessly
