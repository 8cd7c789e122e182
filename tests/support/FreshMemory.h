// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib> // before the test for glibc, which its headers define

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessly::test {

// While it stands, the allocator fills every block it hands out with the complement of `byte` and every block
// it takes back with `byte`, as MALLOC_PERTURB_ makes it do: memory that nobody wrote can then neither pass
// for a fill nor hold an earlier picture. Only glibc's allocator does this (AddressSanitizer's keeps its own
// fill); elsewhere blocks stay as they come.
class FreshMemoryByte {
public:
    explicit FreshMemoryByte(int byte) { perturb(byte); }
    ~FreshMemoryByte() { perturb(0); }
    FreshMemoryByte(const FreshMemoryByte&) = delete;
    FreshMemoryByte& operator=(const FreshMemoryByte&) = delete;

private:
    static void perturb([[maybe_unused]] int byte)
    {
#if defined(__GLIBC__)
        mallopt(M_PERTURB, byte);
#endif
    }
};

} // namespace tessly::test
