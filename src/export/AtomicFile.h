// SPDX-License-Identifier: MIT
#pragma once

#include "export/AtomicReplace.h"
#include "export/FileError.h"

#include <QIODevice>
#include <QString>

#include <optional>

namespace tessly {

/// A file that an encoder writes as any device, and that takes the place of its target in one step once
/// committed (AtomicReplace): until then the target is untouched, and a file never committed is removed. It
/// keeps what the system said when a write failed, which an encoder's own report would reduce to a text.
class AtomicFile final : public QIODevice {
public:
    explicit AtomicFile(const QString& target);

    /// Creates the temporary file and opens the device for writing; the refusals of AtomicReplace::open().
    [[nodiscard]] std::optional<FileError> create();
    /// Flushes the written file to the disk and puts it in the target's place.
    [[nodiscard]] std::optional<FileError> commit();
    /// Why the first write that failed did.
    [[nodiscard]] const std::optional<FileError>& writeError() const { return writeError_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    AtomicReplace file_;
    std::optional<FileError> writeError_;
};

} // namespace tessly
