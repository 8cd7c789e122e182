// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tessly::test {

/// A system call that is to fail with `error` instead of running: every call of number `call`, or, where
/// `flags` is not 0, only those whose argument `argument` holds all those flags.
struct SystemCallFault {
    long call;
    int error;
    int argument = 0;
    std::uint32_t flags = 0;
};

/// Makes the calling process's system calls fail as `faults` say, for the rest of its life (a seccomp filter,
/// which no process can lift); for a forked child only. False when the system does not allow it.
[[nodiscard]] bool failSystemCalls(std::initializer_list<SystemCallFault> faults);

} // namespace tessly::test
