// SPDX-License-Identifier: MIT
// The decoder's body, in this process: LoadPicture() of a file holding the input, as the decoder process
// is given one. Whatever the bytes, it gives an RGB32 picture within the limits or refuses.
#include "processing/CommandError.h"
#include "processing/PictureLoader.h"

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int descriptor = memfd_create("tessly-fuzz", MFD_CLOEXEC);
    if (descriptor < 0 || write(descriptor, data, size) != ssize_t(size) || lseek(descriptor, 0, SEEK_SET) != 0)
        std::abort();
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        std::abort();
    try {
        tessly::OwnPictureMemory memory;
        const tessly::StdPicture picture = tessly::LoadPicture(file, memory);
        const QImage& image = picture.image();
        if (image.format() != QImage::Format_RGB32
            || std::int64_t{image.width()} * image.height() > tessly::kMaxPicturePixels)
            std::abort();
    } catch (const tessly::CommandError&) {
    }
    return 0;
}
