#pragma once

#include <stdexcept>

namespace tessly {

/// An error inside a command's error trap: the command that armed the trap catches it and ends there.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tessly
