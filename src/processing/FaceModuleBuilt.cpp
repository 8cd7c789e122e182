// SPDX-License-Identifier: MIT
#include "processing/FaceSearch.h"

namespace tessly {

std::vector<std::string> faceModuleCandidates()
{
#if defined(_WIN32)
    // Beside the program that runs, where the Windows checks put it: a DLL is opened from there only.
    const std::string built = TESSLY_FACE_MODULE;
    return {built.substr(built.find_last_of("/\\") + 1)};
#else
    return {TESSLY_FACE_MODULE};
#endif
}

} // namespace tessly
