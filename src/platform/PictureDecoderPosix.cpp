// SPDX-License-Identifier: MIT
#include "platform/PictureDecoder.h"

#include "platform/DecoderChannel.h"
#include "processing/CommandError.h"
#include "processing/DecodeProtocol.h"
#include "surfaces/ImageBuffer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

extern char** environ;

namespace tessly {

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor the decoder finds its channel on.
constexpr int kDecoderChannel = 3;

struct Decoder {
    pid_t pid = -1;
    int channel = -1;
};

struct DecoderState {
    QString program;
    std::optional<Decoder> waiting;
    std::vector<pid_t> ended; ///< killed, not yet reaped
};

DecoderState& state()
{
    static DecoderState instance;
    return instance;
}

QString decoderProgram()
{
    if (!state().program.isEmpty())
        return state().program;
    // Beside the program in the build tree and on Windows; under libexec where the package installs it.
    const QString folder = QCoreApplication::applicationDirPath();
    QString beside = folder + QStringLiteral("/tessly-decode");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return folder + QStringLiteral("/../libexec/tessly/tessly-decode");
}

void reapEnded()
{
    std::vector<pid_t>& ended = state().ended;
    std::erase_if(ended, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A decoder ends the moment it is done with, whatever it was doing; it is reaped later.
void endDecoder(Decoder& decoder)
{
    kill(decoder.pid, SIGKILL);
    close(decoder.channel);
    state().ended.push_back(decoder.pid);
    reapEnded();
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::optional<Decoder> startDecoder()
{
    int ends[2];
    // Messages keep their bounds: a short or long one is seen as such, never joined to the next.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    const QByteArray program = QFile::encodeName(decoderProgram());
    FileActions actions;
    // Its end of the channel becomes its descriptor 3 (dup2 clears close-on-exec there); nothing else of
    // ours reaches it, every other descriptor being close-on-exec.
    posix_spawn_file_actions_adddup2(actions.get(), ends[1], kDecoderChannel);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.constData(), actions.get(), nullptr, arguments, environ);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return std::nullopt;
    }
    return Decoder{pid, ends[0]};
}

bool sendJob(const Decoder& decoder, int file, int block)
{
    const DecodeMessageBytes bytes = encodeDecodeMessage({DecodeKind::File, DecodeRefusal::Damaged, 0, 0});
    iovec part{const_cast<std::byte*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int descriptors[2] = {file, block};
    std::memcpy(CMSG_DATA(header), descriptors, sizeof descriptors);
    ssize_t sent = 0;
    do {
        sent = sendmsg(decoder.channel, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(bytes.size());
}

// The next message, or an empty one when the decoder is gone, said nothing before `deadline`, or sent
// more than a message holds.
std::vector<std::byte> nextReply(const Decoder& decoder, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return {};
        pollfd ready{decoder.channel, POLLIN, 0};
        const int polled = poll(&ready, 1, int(std::min<long long>(left, 60'000)));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            continue;
        std::vector<std::byte> bytes(kDecodeMessageBytes + 1);
        ssize_t received = 0;
        do {
            received = recv(decoder.channel, bytes.data(), bytes.size(), MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
        if (received < 0 && errno == EAGAIN)
            continue;
        bytes.resize(received > 0 ? std::size_t(received) : 0);
        return bytes;
    }
}

class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : descriptor_(descriptor)
    {
    }
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

struct Mapping {
    void* start;
    std::size_t bytes;
};

void releaseMapping(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->bytes);
    delete mapping;
}

// The decoding with `decoder`, which has the job already; the block's size, or what refused it.
DecodeReplies talk(const Decoder& decoder, int block, Mapping& mapping)
{
    DecodeReplies replies;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDecodeHeaderMilliseconds);
    for (;;) {
        const std::vector<std::byte> reply = nextReply(decoder, deadline);
        switch (replies.take(reply)) {
        case DecodeReplies::State::WaitingForDone: {
            const std::uint32_t width = replies.width();
            const std::uint32_t height = replies.height();
            // The block is made here, once, of the size said; sealed at that size, so that nothing the decoder
            // does can make this side's mapping of it fault.
            if (!imageFits(int(width), int(height))
                || ftruncate(block, off_t(std::size_t(width) * height * sizeof(std::uint32_t))) != 0
                || fcntl(block, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
                throw OutOfMemoryError("no memory for the picture");
            // Mapped now, so that a picture that cannot be mapped is refused before it is decoded. Its pages are
            // the decoder's to make; here they are mapped as they are first read, which is soon for only a part of
            // them: mapping all at once would cost the first 開く some 10 ms more for a 24 MP photo.
            const std::size_t bytes = std::size_t(width) * height * sizeof(std::uint32_t);
            void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, block, 0);
            if (start == MAP_FAILED)
                throw OutOfMemoryError("no memory for the picture");
            mapping = {start, bytes};
            if (!sendDecodeMessage(decoder.channel, {DecodeKind::Go, DecodeRefusal::Damaged, width, height}))
                return DecodeReplies{};
            deadline = Clock::now() + std::chrono::milliseconds(decodeDeadlineMilliseconds(width, height));
            break;
        }
        case DecodeReplies::State::WaitingForSize:
            break;
        case DecodeReplies::State::Done:
        case DecodeReplies::State::Refused:
        case DecodeReplies::State::Broken:
            return replies;
        }
    }
}

StdPicture decodeWith(Decoder& decoder, int block)
{
    DecodeReplies replies;
    Mapping mapping{nullptr, 0};
    try {
        replies = talk(decoder, block, mapping);
    } catch (...) {
        endDecoder(decoder);
        if (mapping.start != nullptr)
            munmap(mapping.start, mapping.bytes);
        throw;
    }
    endDecoder(decoder);
    if (replies.state() != DecodeReplies::State::Done && mapping.start != nullptr)
        munmap(mapping.start, mapping.bytes);
    if (replies.state() == DecodeReplies::State::Refused && replies.refusal() == DecodeRefusal::OutOfMemory)
        throw OutOfMemoryError("no memory for the picture");
    if (replies.state() != DecodeReplies::State::Done)
        throw CommandError("the decoder did not read the picture");
    return StdPicture(QImage(static_cast<uchar*>(mapping.start), int(replies.width()), int(replies.height()),
                             qsizetype(replies.width()) * 4, QImage::Format_RGB32, releaseMapping,
                             new Mapping(mapping)));
}

} // namespace

void setDecoderProgram(const QString& path)
{
    state().program = path;
    if (state().waiting)
        endDecoder(*state().waiting);
    state().waiting.reset();
}

void prepareDecoder()
{
    reapEnded();
    if (!state().waiting)
        state().waiting = startDecoder();
}

StdPicture decodePictureApart(const QString& fileName)
{
    // Not blocking on a pipe or a device that only has a name; anything but a plain file is refused unread.
    const Descriptor file(open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status { };
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw CommandError("no such file");
    const Descriptor block(memfd_create("tessly-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (block.get() < 0)
        throw OutOfMemoryError("no memory for the picture");

    // A waiting decoder that has died since is replaced, and so is a new one that could not be started or
    // handed the file, twice at most: one start that fails (seen once under Wine, on a loaded machine) does
    // not refuse the file.
    std::optional<Decoder> decoder = std::exchange(state().waiting, std::nullopt);
    for (int started = 0;; ++started) {
        if (decoder && sendJob(*decoder, file.get(), block.get()))
            break;
        if (decoder)
            endDecoder(*decoder);
        if (started == 2)
            throw CommandError("the decoder could not be started");
        decoder = startDecoder();
    }
    return decodeWith(*decoder, block.get());
}

} // namespace tessly
