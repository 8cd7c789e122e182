// SPDX-License-Identifier: MIT
// Locks itself in as the picture decoder does, then tries what the filter forbids, as named on its command
// line; the tests expect the system to end it for that. "nothing" tries nothing and exits 0; 3 says it could
// not lock itself in, 4 that the forbidden call came back.

#include "platform/DecoderLockDown.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

int main(int argc, char* argv[])
{
    if (argc != 3 || !tessly::lockDownDecoder(3))
        std::_Exit(3);
    const std::string_view attempt = argv[1];
    if (attempt == "open")
        (void)open(argv[2], O_RDONLY);
    else if (attempt == "open for writing")
        (void)open(argv[2], O_WRONLY | O_CREAT, 0600);
    else if (attempt == "socket")
        (void)socket(AF_INET, SOCK_STREAM, 0);
    else if (attempt == "local socket")
        (void)socket(AF_UNIX, SOCK_STREAM, 0);
    else if (attempt == "exec") {
        char* const arguments[] = {argv[2], nullptr};
        execv(argv[2], arguments);
    } else if (attempt == "fork")
        (void)fork();
    else if (attempt == "write elsewhere")
        (void)write(STDERR_FILENO, "x", 1);
    else if (attempt == "nothing")
        std::_Exit(0);
    std::_Exit(4);
}
