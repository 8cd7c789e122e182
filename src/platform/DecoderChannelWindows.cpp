// SPDX-License-Identifier: MIT
#include "platform/DecoderChannel.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

namespace tessly {

namespace {

HANDLE handleOf(DecoderChannel channel) { return reinterpret_cast<HANDLE>(channel); }

// One message of the pipe, which keeps their bounds; one byte more is asked for, so that a longer one is seen.
std::optional<DecodeMessage> readMessage(DecoderChannel channel)
{
    std::byte bytes[kDecodeMessageBytes + 1];
    DWORD received = 0;
    if (!ReadFile(handleOf(channel), bytes, DWORD(sizeof bytes), &received, nullptr))
        return std::nullopt;
    return decodeDecodeMessage(std::span<const std::byte>(bytes, received));
}

} // namespace

std::optional<DecoderChannel> decoderChannel(int argc, char* argv[])
{
    if (argc != 2)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || value == 0)
        return std::nullopt;
    return DecoderChannel(value);
}

std::optional<DecoderJob> receiveDecoderJob(DecoderChannel channel)
{
    const std::optional<DecodeMessage> message = readMessage(channel);
    if (!message || message->kind != DecodeKind::File || message->handle == 0)
        return std::nullopt;
    // The handle the window put into this process, read as a C descriptor, which QFile opens.
    const int file = _open_osfhandle(std::intptr_t(message->handle), _O_RDONLY | _O_BINARY);
    if (file < 0)
        return std::nullopt;
    return DecoderJob{file, -1};
}

bool sendDecodeMessage(DecoderChannel channel, const DecodeMessage& message)
{
    const DecodeMessageBytes bytes = encodeDecodeMessage(message);
    DWORD sent = 0;
    return WriteFile(handleOf(channel), bytes.data(), DWORD(bytes.size()), &sent, nullptr) && sent == bytes.size();
}

std::optional<DecodeMessage> receiveDecodeMessage(DecoderChannel channel) { return readMessage(channel); }

void* mapDecoderBlock(const DecoderJob&, const DecodeMessage& go, std::size_t bytes)
{
    return MapViewOfFile(reinterpret_cast<HANDLE>(std::uintptr_t(go.handle)), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                         bytes);
}

} // namespace tessly
