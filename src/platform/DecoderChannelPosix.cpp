// SPDX-License-Identifier: MIT
#include "platform/DecoderChannel.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessly {

// The number is fixed, so the arguments go unread; a descriptor that is not open shows up only
// when the first receive or send fails.
std::optional<DecoderChannel> decoderChannel(int, char*[]) { return DecoderChannel{3}; }

std::optional<DecoderJob> receiveDecoderJob(DecoderChannel channel)
{
    DecodeMessageBytes bytes{};
    iovec part{bytes.data(), bytes.size()};
    // Room for exactly two descriptors, aligned because the CMSG macros read the buffer as a
    // cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = 0;
    do {
        received = recvmsg(int(channel), &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    // A closed channel gives 0 bytes and fails the size test; the exact cmsg_len is what makes
    // copying two descriptors below sound.
    if (received != ssize_t(bytes.size()) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || header == nullptr
        || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS
        || header->cmsg_len != CMSG_LEN(2 * sizeof(int)))
        return std::nullopt;
    int descriptors[2];
    std::memcpy(descriptors, CMSG_DATA(header), sizeof descriptors);
    const std::optional<DecodeMessage> decoded = decodeDecodeMessage(bytes);
    // Received descriptors already belong to this process, so a refusal must close both; on
    // success they pass to the caller.
    if (!decoded || decoded->kind != DecodeKind::File) {
        close(descriptors[0]);
        close(descriptors[1]);
        return std::nullopt;
    }
    return DecoderJob{descriptors[0], descriptors[1]};
}

bool sendDecodeMessage(DecoderChannel channel, const DecodeMessage& message)
{
    const DecodeMessageBytes bytes = encodeDecodeMessage(message);
    ssize_t sent = 0;
    do {
        // Without MSG_NOSIGNAL, a window that has gone would end the process with SIGPIPE instead
        // of giving false.
        sent = send(int(channel), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(bytes.size());
}

std::optional<DecodeMessage> receiveDecodeMessage(DecoderChannel channel)
{
    // One byte more than a message, so that a longer one is seen for what it is.
    std::byte bytes[kDecodeMessageBytes + 1];
    ssize_t received = 0;
    do {
        received = recv(int(channel), bytes, sizeof bytes, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0)
        return std::nullopt;
    return decodeDecodeMessage(std::span<const std::byte>(bytes, std::size_t(received)));
}

void* mapDecoderBlock(const DecoderJob& job, const DecodeMessage&, std::size_t bytes)
{
    // MAP_SHARED lets the window see the pixels. The block must have its size by now: touching
    // pages past its end raises SIGBUS.
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, job.block, 0);
    return start == MAP_FAILED ? nullptr : start;
}

} // namespace tessly
