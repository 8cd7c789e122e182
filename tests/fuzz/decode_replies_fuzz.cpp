// SPDX-License-Identifier: MIT
// The window's side of the decoder's channel, fed whatever a decoder might send: the input is cut into
// messages, each as long as its first byte's low five bits say. Whatever comes, the replies end in one of
// their states, stay there once ended, and give a picture's size only within the loader's limits.
#include "processing/DecodeProtocol.h"
#include "processing/PictureLimits.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tessly::DecodeReplies;
    DecodeReplies replies;
    std::size_t at = 0;
    bool ended = false;
    DecodeReplies::State last = replies.state();
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] & 0x1f, size - at - 1);
        const auto message = std::as_bytes(std::span<const std::uint8_t>(data + at + 1, length));
        at += 1 + length;
        const DecodeReplies::State state = replies.take(message);
        if (ended && state != last)
            std::abort();
        if (state == DecodeReplies::State::WaitingForDone || state == DecodeReplies::State::Done) {
            const std::int64_t pixels = std::int64_t{replies.width()} * replies.height();
            if (replies.width() == 0 || replies.height() == 0 || pixels > tessly::kMaxPicturePixels)
                std::abort();
        }
        ended = state == DecodeReplies::State::Done || state == DecodeReplies::State::Refused
                || state == DecodeReplies::State::Broken;
        last = state;
    }
    return 0;
}
