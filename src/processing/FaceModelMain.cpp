// SPDX-License-Identifier: MIT
// Writes dlib's frontal face detector, as dlib serializes it, to the file it is given. dlib keeps the model in
// its headers compressed, and decoding it takes a sixth of a second; the module carries it as this writes it,
// which dlib reads in a millisecond. Run on the machine that builds, with the dlib the module is built from.
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessly_face_model OUTPUT\n");
        return 2;
    }
    try {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        dlib::serialize(dlib::get_frontal_face_detector(), out);
        out.close();
        if (!out) {
            std::fprintf(stderr, "tessly_face_model: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessly_face_model: %s\n", error.what());
        return 1;
    }
    return 0;
}
