// SPDX-License-Identifier: MIT
#include "support/SystemCallFaults.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace tessly::test {

bool failSystemCalls(std::initializer_list<SystemCallFault> faults)
{
    // Each fault in turn: on a match of the number (and of the flags) the call fails, else the next fault.
    std::vector<sock_filter> program;
    for (const SystemCallFault& fault : faults) {
        const bool byFlags = fault.flags != 0;
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(fault.call), 0, std::uint8_t(byFlags ? 4 : 1)));
        if (byFlags) {
            // The low word of the argument: flags of open() and its kin fit in it.
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                       std::uint32_t(offsetof(seccomp_data, args) + 8 * std::size_t(fault.argument))));
            program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, fault.flags));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fault.flags, 0, 1));
        }
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(fault.error) & SECCOMP_RET_DATA)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

} // namespace tessly::test
