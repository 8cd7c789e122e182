// SPDX-License-Identifier: MIT
// A decoder that misbehaves as TESSLY_STAND_IN says, for the window's side of the channel to refuse: it
// takes the job as the real one does, then dies, hangs, or sends what the real one never would.

#include "platform/DecoderChannel.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

using tessly::DecodeKind;
using tessly::DecodeMessage;
using tessly::DecodeRefusal;
tessly::DecoderChannel channel = 0;

bool say(DecodeKind kind, std::uint32_t width, std::uint32_t height, DecodeRefusal refusal = DecodeRefusal::Damaged)
{
    return tessly::sendDecodeMessage(channel, DecodeMessage{kind, refusal, width, height});
}

void sayRaw(const char* bytes, std::size_t size)
{
#if defined(Q_OS_WIN)
    DWORD sent = 0;
    (void)WriteFile(reinterpret_cast<HANDLE>(channel), bytes, DWORD(size), &sent, nullptr);
#else
    (void)send(int(channel), bytes, size, MSG_NOSIGNAL);
#endif
}

// The size, then the window's Go.
void sizeAndGo(std::uint32_t width, std::uint32_t height)
{
    say(DecodeKind::Size, width, height);
    (void)tessly::receiveDecodeMessage(channel);
}

[[noreturn]] void hang()
{
    for (;;) {
#if defined(Q_OS_WIN)
        Sleep(INFINITE);
#else
        pause();
#endif
    }
}

// As a crash ends it, without the system's report of one.
[[noreturn]] void die()
{
#if defined(Q_OS_WIN)
    TerminateProcess(GetCurrentProcess(), 0xc0000005u);
#endif
    std::raise(SIGSEGV);
    std::_Exit(1);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<tessly::DecoderChannel> given = tessly::decoderChannel(argc, argv);
    if (!given)
        return 1;
    channel = *given;
    if (!tessly::receiveDecoderJob(channel))
        return 1;
    const QByteArray mode = qgetenv("TESSLY_STAND_IN");
    if (mode == "dies")
        die();
    else if (mode == "exits")
        return 0;
    else if (mode == "hangs")
        hang();
    else if (mode == "garbage")
        sayRaw("\x89PNG\r\n\x1a\n garbage", 17);
    else if (mode == "short")
        sayRaw("\x01S\0\0\x04\0\0", 7);
    else if (mode == "other version")
        sayRaw("\x02S\0\0\x04\0\0\0\x04\0\0\0\0\0\0\0", 16);
    else if (mode == "unknown refusal")
        sayRaw("\x01R\x09\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    else if (mode == "a handle")
        sayRaw("\x01S\0\0\x04\0\0\0\x04\0\0\0\x08\0\0\0", 16);
    else if (mode == "done unasked")
        say(DecodeKind::Done, 4, 4);
    else if (mode == "no size")
        say(DecodeKind::Size, 0, 4);
    else if (mode == "beyond the limits")
        say(DecodeKind::Size, 1u << 20, 1u << 20);
    else if (mode == "two sizes") {
        sizeAndGo(4, 4);
        say(DecodeKind::Size, 400, 400);
    } else if (mode == "done with another size") {
        sizeAndGo(4, 4);
        say(DecodeKind::Done, 400, 400);
    } else if (mode == "exits after the size") {
        sizeAndGo(4, 4);
        return 0;
    } else if (mode == "hangs after the size") {
        sizeAndGo(4, 4);
        hang();
    } else if (mode == "out of memory") {
        say(DecodeKind::Refused, 0, 0, DecodeRefusal::OutOfMemory);
    }
    // Whatever it sent, it stays until the window ends it.
    hang();
}
