// SPDX-License-Identifier: MIT
// The sanitizers' options, compiled into every program of a sanitizer build. They hold for every run:
// under ctest, when gtest's discovery lists a program's tests right after it is linked, and by hand, so
// that no caller has to remember to export them.

extern "C" {

// Every finding stops the run, so that a test with one cannot pass.
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

const char* __lsan_default_options() { return "print_suppressions=0"; }

// Caches that the system's font library keeps until the process ends; how much of them is still reachable
// at the end depends on the machine's fonts and font cache.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
}
