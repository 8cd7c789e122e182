// SPDX-License-Identifier: MIT
// Opens one picture the window's way, through the decoder, under a limit of processes or of address space
// that its command line names: `processes N` or `memory MIB`, then the decoder and the file. As root it first
// becomes nobody, for whom a limit of processes holds. Exits 0 with the picture, 10 when the file was refused,
// 11 when it said there was no memory; anything else is a fault.

#include "platform/PictureDecoder.h"
#include "processing/CommandError.h"

#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Straight out, whatever the outcome: a sanitizer's leak check at exit starts a process of its own, which the
// limit of processes may not allow.
[[noreturn]] void end(int status) { std::_Exit(status); }

int open(int argc, char* argv[])
{
    if (argc != 5)
        return 2;
    const rlim_t amount = std::strtoull(argv[2], nullptr, 10);
    rlimit limit{};
    if (std::strcmp(argv[1], "processes") == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        limit = {amount, amount};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0)
            return 3;
    } else {
        limit = {amount << 20, amount << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
    }
    tessly::setDecoderProgram(QString::fromLocal8Bit(argv[3]));
    try {
        const tessly::StdPicture picture = tessly::decodePictureApart(QString::fromLocal8Bit(argv[4]));
        return picture.Handle() != 0 ? 0 : 5;
    } catch (const tessly::OutOfMemoryError&) {
        return 11;
    } catch (const tessly::CommandError&) {
        return 10;
    }
}

} // namespace

int main(int argc, char* argv[]) { end(open(argc, argv)); }
