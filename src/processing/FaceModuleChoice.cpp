// SPDX-License-Identifier: MIT
#include "processing/FaceSearch.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <array>
#endif

namespace tessly {

std::vector<std::string> faceModuleCandidates()
{
#if defined(_WIN32)
    // openRuntimeLibrary looks in the program's own folder only.
    return {TESSLY_FACE_MODULE_NAME};
#else
    std::array<char, 4096> program{};
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
    // A failed or empty read gives no candidates, and ModuleFaceDetector::open() then ends in
    // FaceDetectorMissing.
    if (length <= 0)
        return {};
    // readlink writes no terminator, so its length sets where the string ends.
    std::string folder(program.data(), static_cast<std::size_t>(length));
    // Keeps the last slash, so /opt/app/tessly becomes /opt/app/ and the names can follow
    // directly.
    folder.erase(folder.rfind('/') + 1);
    return {folder + TESSLY_FACE_MODULE_FROM_PROGRAM "/" TESSLY_FACE_MODULE_NAME, folder + TESSLY_FACE_MODULE_NAME};
#endif
}

} // namespace tessly
