// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tessly::test {

/// Something in the file system that is no file, and on which an open or a read waits for another party: a
/// FIFO that no one writes to, or the far end of a pseudo-terminal that no one types into. POSIX only.
class BlockingNonFile {
public:
    virtual ~BlockingNonFile() = default;
    /// Its name.
    [[nodiscard]] virtual QString path() const = 0;
    /// Lets a waiting open or read go on (at the end of the data).
    virtual void release() = 0;
};

/// A FIFO in `folder` with no writer; null when the system cannot make one there.
[[nodiscard]] std::unique_ptr<BlockingNonFile> fifoWithoutWriter(const QString& folder);

/// The far end of a fresh pseudo-terminal, a character device; null when the system gives none.
[[nodiscard]] std::unique_ptr<BlockingNonFile> silentTerminal();

/// Runs `call` on this thread. Should it still be running after a few seconds, `blocker` is released, again and
/// again, until it returns. Whether it returned on its own.
[[nodiscard]] bool returnsOnItsOwn(const std::function<void()>& call, BlockingNonFile& blocker);

} // namespace tessly::test
