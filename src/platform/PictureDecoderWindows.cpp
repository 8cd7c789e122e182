// SPDX-License-Identifier: MIT
#include "platform/PictureDecoder.h"

#include "processing/CommandError.h"
#include "processing/DecodeProtocol.h"
#include "surfaces/ImageBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessly {

namespace {

using Clock = std::chrono::steady_clock;

// The decoder's memory before it knows the picture's size, for its code, Qt and the codecs; and what every
// pixel may take beyond it: three pictures of the widest pixel a reader decodes to.
constexpr std::size_t kBaseMemoryBytes = std::size_t{512} << 20;
constexpr std::size_t kBytesPerPixel = 3 * 8;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }
    [[nodiscard]] HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset()
    {
        if (handle_ != nullptr)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

struct Decoder {
    Handle process;
    Handle job; ///< closing it ends the decoder
    Handle pipe;
    Handle event;
};

struct DecoderState {
    QString program;
    std::optional<Decoder> waiting;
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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tessly-decode.exe");
}

bool setMemoryLimit(HANDLE job, std::size_t bytes)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Ended with the window, one process and no other, ended rather than asked about a crash.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS
                                              | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION
                                              | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = bytes;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

// A token like this process's without its privileges, of low integrity, so that the decoder can write
// nowhere this user can (Windows keeps a low process from writing what is of medium integrity).
Handle lockedToken()
{
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, &own))
        return {};
    const Handle ownToken(own);
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr, &restricted))
        return {};
    Handle token(restricted);
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
    PSID low = nullptr;
    if (!AllocateAndInitializeSid(&authority, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0, &low))
        return {};
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    const bool lowered
        = SetTokenInformation(token.get(), TokenIntegrityLevel, &label, DWORD(sizeof label + GetLengthSid(low))) != 0;
    FreeSid(low);
    return lowered ? std::move(token) : Handle{};
}

std::wstring pipeName()
{
    static std::atomic<unsigned> count = 0;
    return L"\\\\.\\pipe\\tessly-decode-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count)
           + L"-" + std::to_wstring(GetTickCount64());
}

class AttributeList {
public:
    explicit AttributeList(DWORD count)
    {
        SIZE_T bytes = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &bytes);
        storage_.resize(bytes);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, count, 0, &bytes))
            list_ = nullptr;
    }
    ~AttributeList()
    {
        if (list_ != nullptr)
            DeleteProcThreadAttributeList(list_);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::optional<Decoder> startDecoder()
{
    const std::wstring name = pipeName();
    // Messages keep their bounds: a short or long one is seen as such, never joined to the next.
    Handle pipe(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr));
    if (!pipe)
        return std::nullopt;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // The decoder's end, opened here and inherited: a process of low integrity could not open it by name.
    Handle end(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr));
    if (!end)
        return std::nullopt;
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(end.get(), &mode, nullptr, nullptr))
        return std::nullopt;
    Handle job(CreateJobObjectW(nullptr, nullptr));
    Handle token = lockedToken();
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!job || !token || !event || !setMemoryLimit(job.get(), kBaseMemoryBytes))
        return std::nullopt;

    // Only its end of the pipe reaches it.
    AttributeList attributes(1);
    HANDLE handed[] = {end.get()};
    if (attributes.get() == nullptr
        || !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed,
                                      nullptr, nullptr))
        return std::nullopt;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes.get();
    const std::wstring program = QDir::toNativeSeparators(decoderProgram()).toStdWString();
    std::wstring commandLine = L"\"" + program + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(end.get()));
    PROCESS_INFORMATION started{};
    // Suspended until it is in its job, so that it runs nothing outside it.
    if (!CreateProcessAsUserW(token.get(), program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                              &startup.StartupInfo, &started))
        return std::nullopt;
    Handle process(started.hProcess);
    const Handle thread(started.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get()) || ResumeThread(thread.get()) == DWORD(-1)) {
        TerminateProcess(process.get(), 1);
        return std::nullopt;
    }
    return Decoder{std::move(process), std::move(job), std::move(pipe), std::move(event)};
}

void endDecoder(Decoder& decoder)
{
    TerminateProcess(decoder.process.get(), 1);
    decoder.job.reset();
}

bool sendMessage(const Decoder& decoder, const DecodeMessage& message)
{
    const DecodeMessageBytes bytes = encodeDecodeMessage(message);
    OVERLAPPED overlapped{};
    overlapped.hEvent = decoder.event.get();
    ResetEvent(decoder.event.get());
    DWORD sent = 0;
    if (!WriteFile(decoder.pipe.get(), bytes.data(), DWORD(bytes.size()), nullptr, &overlapped)
        && GetLastError() != ERROR_IO_PENDING)
        return false;
    // A message this small fits the pipe's buffer: the write does not wait for the decoder to read it.
    return GetOverlappedResult(decoder.pipe.get(), &overlapped, &sent, TRUE) && sent == bytes.size();
}

// The next message, or an empty one when the decoder is gone, said nothing before `deadline`, or sent more
// than a message holds.
std::vector<std::byte> nextReply(const Decoder& decoder, Clock::time_point deadline)
{
    std::vector<std::byte> bytes(kDecodeMessageBytes + 1);
    OVERLAPPED overlapped{};
    overlapped.hEvent = decoder.event.get();
    ResetEvent(decoder.event.get());
    DWORD received = 0;
    if (!ReadFile(decoder.pipe.get(), bytes.data(), DWORD(bytes.size()), nullptr, &overlapped)
        && GetLastError() != ERROR_IO_PENDING)
        return {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const HANDLE waited[] = {decoder.event.get(), decoder.process.get()};
    const DWORD woken = WaitForMultipleObjects(2, waited, FALSE, DWORD(std::max<long long>(left, 0)));
    if (woken != WAIT_OBJECT_0) {
        CancelIo(decoder.pipe.get());
        GetOverlappedResult(decoder.pipe.get(), &overlapped, &received, TRUE);
        return {};
    }
    if (!GetOverlappedResult(decoder.pipe.get(), &overlapped, &received, FALSE))
        return {};
    bytes.resize(received);
    return bytes;
}

struct Mapping {
    HANDLE section;
    void* view;
};

void releaseMapping(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    UnmapViewOfFile(mapping->view);
    CloseHandle(mapping->section);
    delete mapping;
}

bool sendJob(const Decoder& decoder, HANDLE file)
{
    HANDLE there = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, decoder.process.get(), &there, GENERIC_READ, FALSE, 0))
        return false;
    return sendMessage(decoder, {DecodeKind::File, DecodeRefusal::Damaged, 0, 0,
                                 std::uint32_t(reinterpret_cast<std::uintptr_t>(there))});
}

StdPicture decodeWith(Decoder& decoder)
{
    DecodeReplies replies;
    Handle section;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDecodeHeaderMilliseconds);
    bool talking = true;
    while (talking) {
        const std::vector<std::byte> reply = nextReply(decoder, deadline);
        switch (replies.take(reply)) {
        case DecodeReplies::State::WaitingForDone: {
            const std::uint32_t width = replies.width();
            const std::uint32_t height = replies.height();
            const std::uint64_t bytes = std::uint64_t(width) * height * sizeof(std::uint32_t);
            // A block of the size said, in the system's paging file, and the decoder's memory for it.
            if (!imageFits(int(width), int(height))) {
                endDecoder(decoder);
                throw OutOfMemoryError("no memory for the picture");
            }
            section = Handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(bytes >> 32),
                                                DWORD(bytes & 0xffffffffu), nullptr));
            HANDLE there = nullptr;
            if (!section
                || !setMemoryLimit(decoder.job.get(), kBaseMemoryBytes + std::size_t(width) * height * kBytesPerPixel)
                || !DuplicateHandle(GetCurrentProcess(), section.get(), decoder.process.get(), &there,
                                    FILE_MAP_READ | FILE_MAP_WRITE, FALSE, 0)) {
                endDecoder(decoder);
                throw OutOfMemoryError("no memory for the picture");
            }
            if (!sendMessage(decoder, {DecodeKind::Go, DecodeRefusal::Damaged, width, height,
                                       std::uint32_t(reinterpret_cast<std::uintptr_t>(there))}))
                talking = false;
            deadline = Clock::now() + std::chrono::milliseconds(decodeDeadlineMilliseconds(width, height));
            break;
        }
        case DecodeReplies::State::WaitingForSize:
            break;
        case DecodeReplies::State::Done:
        case DecodeReplies::State::Refused:
        case DecodeReplies::State::Broken:
            talking = false;
            break;
        }
    }
    endDecoder(decoder);
    if (replies.state() == DecodeReplies::State::Refused && replies.refusal() == DecodeRefusal::OutOfMemory)
        throw OutOfMemoryError("no memory for the picture");
    if (replies.state() != DecodeReplies::State::Done)
        throw CommandError("the decoder did not read the picture");
    const std::size_t bytes = std::size_t(replies.width()) * replies.height() * sizeof(std::uint32_t);
    void* view = MapViewOfFile(section.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes);
    if (view == nullptr)
        throw OutOfMemoryError("no memory for the picture");
    HANDLE kept = section.release();
    return StdPicture(QImage(static_cast<uchar*>(view), int(replies.width()), int(replies.height()),
                             qsizetype(replies.width()) * 4, QImage::Format_RGB32, releaseMapping,
                             new Mapping{kept, view}));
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
    if (!state().waiting)
        state().waiting = startDecoder();
}

StdPicture decodePictureApart(const QString& fileName)
{
    const Handle file(CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(fileName).utf16()),
                                  GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK)
        throw CommandError("no such file");

    // A waiting decoder that has died since is replaced, and so is a new one that could not be started or
    // handed the file, twice at most: one start that fails (seen once under Wine, on a loaded machine) does
    // not refuse the file.
    std::optional<Decoder> decoder = std::exchange(state().waiting, std::nullopt);
    for (int started = 0;; ++started) {
        if (decoder && sendJob(*decoder, file.get()))
            break;
        if (decoder)
            endDecoder(*decoder);
        if (started == 2)
            throw CommandError("the decoder could not be started");
        decoder = startDecoder();
    }
    return decodeWith(*decoder);
}

} // namespace tessly
