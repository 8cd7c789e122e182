// SPDX-License-Identifier: MIT
#include "app/Version.h"

#include <gtest/gtest.h>

#if defined(TESSLY_DECODER)
#include "platform/PictureDecoder.h"
#endif

#ifdef TESSLY_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

// Every run works in a home of its own, which tests/CMakeLists.txt names and ctest empties, never in the
// home of whoever runs the tests. Set before Qt reads any of it.
void useTheTestHome()
{
    qputenv("HOME", TESSLY_TEST_HOME);
    qputenv("XDG_CONFIG_HOME", TESSLY_TEST_HOME "/.config");
    qputenv("XDG_DATA_HOME", TESSLY_TEST_HOME "/.local/share");
    qputenv("XDG_STATE_HOME", TESSLY_TEST_HOME "/.local/state");
    qputenv("XDG_CACHE_HOME", TESSLY_TEST_HOME "/.cache");
    qputenv("XDG_RUNTIME_DIR", TESSLY_TEST_RUNTIME);
}

} // namespace

int main(int argc, char* argv[])
{
    useTheTestHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QString::fromLatin1(tessly::kApplicationName));
#if defined(TESSLY_DECODER)
    // The window's files are read by the real decoder, which the build puts beside the program.
    tessly::setDecoderProgram(QString::fromUtf8(TESSLY_DECODER));
#endif
    return RUN_ALL_TESTS();
}
