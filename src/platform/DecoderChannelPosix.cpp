// SPDX-License-Identifier: MIT
#include "platform/DecoderChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessly {

std::optional<DecoderJob> receiveDecoderJob(int channel)
{
    DecodeMessageBytes bytes{};
    iovec part{bytes.data(), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = 0;
    do {
        received = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (received != ssize_t(bytes.size()) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || header == nullptr
        || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS
        || header->cmsg_len != CMSG_LEN(2 * sizeof(int)))
        return std::nullopt;
    int descriptors[2];
    std::memcpy(descriptors, CMSG_DATA(header), sizeof descriptors);
    const std::optional<DecodeMessage> decoded = decodeDecodeMessage(bytes);
    if (!decoded || decoded->kind != DecodeKind::File) {
        close(descriptors[0]);
        close(descriptors[1]);
        return std::nullopt;
    }
    return DecoderJob{descriptors[0], descriptors[1]};
}

bool sendDecodeMessage(int channel, const DecodeMessage& message)
{
    const DecodeMessageBytes bytes = encodeDecodeMessage(message);
    ssize_t sent = 0;
    do {
        sent = send(channel, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(bytes.size());
}

std::optional<DecodeMessage> receiveDecodeMessage(int channel)
{
    // One byte more than a message, so that a longer one is seen for what it is.
    std::byte bytes[kDecodeMessageBytes + 1];
    ssize_t received = 0;
    do {
        received = recv(channel, bytes, sizeof bytes, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0)
        return std::nullopt;
    return decodeDecodeMessage(std::span<const std::byte>(bytes, std::size_t(received)));
}

} // namespace tessly
