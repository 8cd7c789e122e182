// SPDX-License-Identifier: MIT
#include "platform/DecoderLockDown.h"

#include "processing/DecodeProtocol.h"
#include "processing/PictureLimits.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>

namespace tessly {

namespace {

// What a decoder may use besides the picture, for its own code, the libraries, their threads and the
// decoders' work memory: measured near 300 MiB of address space for Qt and the codecs loaded, most of it
// reserved and never touched.
constexpr rlim_t kAddressMarginBytes = rlim_t{768} << 20;
// The widest pixel a reader decodes to (16-bit RGBA) before it is converted into the 4-byte block; the
// limit is three such pictures: the reader's, a codec's planes and the block.
constexpr rlim_t kBytesPerDecodedPixel = 8;
constexpr rlim_t kPicturesInAddressSpace = 3;

// The address space the process held when it was locked in, before any file.
rlim_t lockedBaseBytes = 0;

rlim_t addressSpaceNow()
{
    // Read before the filter is in place: afterwards nothing may be opened by name.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return read == 1 ? rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Never above a limit the process was started with (a user's `ulimit -v`, say), which it could not raise.
bool setLimit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0)
        return false;
    limit.rlim_max = std::min(limit.rlim_max, hard);
    limit.rlim_cur = std::min(limit.rlim_max, soft);
    return setrlimit(resource, &limit) == 0;
}

// The address-space limit is left to the sanitizers' builds: they reserve terabytes for their shadow memory.
bool limitAddressSpace(rlim_t soft, rlim_t hard)
{
#if defined(TESSLY_SANITIZED)
    (void)soft;
    (void)hard;
    return true;
#else
    return setLimit(RLIMIT_AS, soft, hard);
#endif
}

class Filter {
public:
    Filter()
        : context_(seccomp_init(SCMP_ACT_KILL_PROCESS))
    {
    }
    ~Filter()
    {
        if (context_ != nullptr)
            seccomp_release(context_);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    void allow(int call) { add(SCMP_ACT_ALLOW, call, {}); }
    void allowIf(int call, scmp_arg_cmp condition) { add(SCMP_ACT_ALLOW, call, {condition}); }
    void fail(int call, int error) { add(SCMP_ACT_ERRNO(std::uint32_t(error)), call, {}); }
    [[nodiscard]] bool load() { return ok_ && context_ != nullptr && seccomp_load(context_) == 0; }

private:
    void add(std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions)
    {
        if (context_ == nullptr
            || seccomp_rule_add_array(context_, action, call, unsigned(conditions.size()), conditions.begin()) != 0)
            ok_ = false;
    }

    scmp_filter_ctx context_;
    bool ok_ = true;
};

bool loadFilter(DecoderChannel channel)
{
    Filter filter;
    const auto onChannel = SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(channel));
    // Reading the file and the channel; writing the channel only.
    for (const int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek), SCMP_SYS(close),
                           SCMP_SYS(fstat), SCMP_SYS(fcntl)})
        filter.allow(call);
    for (const int call : {SCMP_SYS(sendmsg), SCMP_SYS(sendto), SCMP_SYS(recvmsg), SCMP_SYS(recvfrom)})
        filter.allowIf(call, onChannel);
#if defined(TESSLY_SANITIZED)
    // The sanitizers find out whether memory can be read by writing it into a pipe of their own.
    filter.allow(SCMP_SYS(pipe2));
    filter.allow(SCMP_SYS(write));
#else
    filter.allowIf(SCMP_SYS(write), onChannel);
#endif
    // The status of an open descriptor only, never of a path.
    filter.allowIf(SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    filter.allowIf(SCMP_SYS(statx), SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    // Memory.
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(mremap), SCMP_SYS(madvise),
                           SCMP_SYS(brk), SCMP_SYS(membarrier)})
        filter.allow(call);
    // Threads of the codecs and of Qt's conversions, never a process: clone only with CLONE_THREAD. clone3
    // passes its flags in memory the filter cannot see, so it fails and the C library falls back to clone.
    filter.allowIf(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    filter.fail(SCMP_SYS(clone3), ENOSYS);
    for (const int call : {SCMP_SYS(futex),           SCMP_SYS(set_robust_list),   SCMP_SYS(rseq),
                           SCMP_SYS(sched_yield),     SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid),
                           SCMP_SYS(getpid),          SCMP_SYS(rt_sigprocmask),    SCMP_SYS(rt_sigaction),
                           SCMP_SYS(rt_sigreturn),    SCMP_SYS(sigaltstack),       SCMP_SYS(exit),
                           SCMP_SYS(exit_group),      SCMP_SYS(clock_gettime),     SCMP_SYS(clock_getres),
                           SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),         SCMP_SYS(getrandom),
                           SCMP_SYS(getrlimit),       SCMP_SYS(getrusage),         SCMP_SYS(sysinfo)})
        filter.allow(call);
    // A thread's own name, and the limits of this process, lowered once the picture's size is known.
    filter.allowIf(SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
    filter.allowIf(SCMP_SYS(prlimit64), SCMP_A0(SCMP_CMP_EQ, 0));
    filter.allow(SCMP_SYS(setrlimit));
    // An abort signals the process itself.
    filter.allowIf(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(getpid())));
    return filter.load();
}

} // namespace

bool lockDownDecoder(DecoderChannel channel)
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // The largest picture's limit is the ceiling the process can never raise itself above; until the size
    // is known it has the margin alone.
    lockedBaseBytes = addressSpaceNow();
    if (lockedBaseBytes == 0)
        return false;
    const rlim_t ceiling = lockedBaseBytes + kAddressMarginBytes
                           + kPicturesInAddressSpace * kBytesPerDecodedPixel * rlim_t(kMaxPicturePixels);
    if (!setLimit(RLIMIT_CORE, 0, 0) || !setLimit(RLIMIT_FSIZE, 0, 0) || !setLimit(RLIMIT_NOFILE, 64, 64)
        || !limitAddressSpace(lockedBaseBytes + kAddressMarginBytes, ceiling))
        return false;
    return loadFilter(channel);
}

bool limitDecoderTo(std::uint32_t width, std::uint32_t height)
{
    const rlim_t pixels = rlim_t(width) * rlim_t(height);
    const rlim_t bytes
        = lockedBaseBytes + kAddressMarginBytes + kPicturesInAddressSpace * kBytesPerDecodedPixel * pixels;
    // Processor time on every core counts: four cores busy for the whole deadline, then the process ends.
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const rlim_t seconds = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1
                           + 4 * rlim_t(decodeDeadlineMilliseconds(width, height) + 999) / 1000;
    return limitAddressSpace(bytes, bytes) && setLimit(RLIMIT_CPU, seconds, seconds);
}

} // namespace tessly
