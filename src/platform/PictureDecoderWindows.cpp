// SPDX-License-Identifier: MIT
#include "platform/PictureDecoder.h"

#include "processing/PictureLoader.h"

namespace tessly {

// Windows has no decoder process yet: its files are read in the window's own process, as before.
StdPicture decodePictureApart(const QString& fileName) { return LoadPicture(fileName); }

void prepareDecoder() { }

void setDecoderProgram(const QString&) { }

} // namespace tessly
