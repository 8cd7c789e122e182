// SPDX-License-Identifier: MIT
#include "export/AtomicFile.h"

#include <cstddef>

namespace tessly {

AtomicFile::AtomicFile(const QString& target)
    : file_(target)
{
}

std::optional<FileError> AtomicFile::create()
{
    if (std::optional<FileError> error = file_.open())
        return error;
    // Opened only once the temporary file exists: while the device is closed, QIODevice turns
    // writes away before they reach writeData(), which needs that file's handle.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return std::nullopt;
}

std::optional<FileError> AtomicFile::commit()
{
    QIODevice::close();
    return file_.commit();
}

qint64 AtomicFile::writeData(const char* data, qint64 size)
{
    // After one failure later chunks are not tried, so none lands behind a gap and the first error
    // is kept.
    if (!writeError_)
        writeError_ = file_.write(data, static_cast<std::size_t>(size));
    if (writeError_) {
        setErrorString(writeError_->systemText);
        return -1;
    }
    return size;
}

} // namespace tessly
