// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace tessly {

/// An error inside a command's error trap: the command that armed the trap catches it and ends there.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The memory for a picture could not be had. The step that met it leaves the pictures as they were, and
/// the window says "メモリが足りません".
class OutOfMemoryError : public CommandError {
public:
    using CommandError::CommandError;
};

/// A file that holds no picture a reader knows, or one whose size cannot be told before decoding.
class NotAPictureError : public CommandError {
public:
    using CommandError::CommandError;
};

/// A picture larger than the loader opens, refused before anything is decoded.
class TooLargeError : public CommandError {
public:
    using CommandError::CommandError;
};

} // namespace tessly
