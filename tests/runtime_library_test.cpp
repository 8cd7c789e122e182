// SPDX-License-Identifier: MIT
// Where the one loader of run-time libraries looks, checked with a library planted where it must not look.

#include "platform/RuntimeLibrary.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tessly {
namespace {

#if defined(Q_OS_WIN)
constexpr char kPlantedName[] = "tessly_planted.dll";
#else
constexpr char kPlantedName[] = "libtessly_planted.so";
#endif

// The stand-in library the HEIF tests load, a real library of the tests' own.
QString standInFile()
{
#if defined(Q_OS_WIN)
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TESSLY_HEIF_STAND_IN));
#else
    return QStringLiteral(TESSLY_HEIF_STAND_IN);
#endif
}

/// The file a library handle came from.
QString fileOf(void* library, const char* symbol)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(symbol);
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(library), path, DWORD(std::size(path)));
    return QFileInfo(QString::fromWCharArray(path, int(length))).canonicalFilePath();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(runtimeLibraryFunction(library, symbol)), &info) == 0)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
#endif
}

/// Sets the search path of programs (PATH) for as long as it lives.
class SearchPath {
public:
    explicit SearchPath(const QString& first)
        : before_(qgetenv("PATH"))
    {
        set(QDir::toNativeSeparators(first).toLocal8Bit() + QDir::listSeparator().toLatin1() + before_);
    }
    ~SearchPath() { set(before_); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    static void set(const QByteArray& value)
    {
        qputenv("PATH", value);
#if defined(Q_OS_WIN)
        // The system's loader reads the process's own copy, which the C library's may not reach.
        SetEnvironmentVariableW(L"PATH", QString::fromLocal8Bit(value).toStdWString().c_str());
#endif
    }

    QByteArray before_;
};

/// Makes `folder` the current folder for as long as it lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder)
        : before_(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(folder));
    }
    ~CurrentFolder() { QDir::setCurrent(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString before_;
};

// A library under a name of its own, and one under the name of a library beside the program, each in the
// current folder and on PATH: neither is loaded from there, and the program's own is loaded from its place.
TEST(RuntimeLibrary, LeavesLibrariesInTheCurrentFolderAndOnPathAlone)
{
    QTemporaryDir planted;
    ASSERT_TRUE(planted.isValid());
    const QString standIn = standInFile();
    const QString standInName = QFileInfo(standIn).fileName();
    ASSERT_TRUE(QFile::copy(standIn, planted.filePath(QString::fromLatin1(kPlantedName))));
#if defined(Q_OS_WIN)
    // On Windows the stand-in lies beside the program, and is asked for by its name alone.
    ASSERT_TRUE(QFile::copy(standIn, planted.filePath(standInName)));
    const std::string ownName = standInName.toStdString();
#else
    const std::string ownName = standIn.toStdString();
#endif
    {
        // The planted file is a library that loads where it is named in full.
        std::string error;
        void* direct = openRuntimeLibrary(
            QFileInfo(planted.filePath(QString::fromLatin1(kPlantedName))).absoluteFilePath().toStdString(), error);
#if defined(Q_OS_WIN)
        // Named in full, a Windows name is still taken as a name beside the program.
        EXPECT_EQ(direct, nullptr);
#else
        EXPECT_NE(direct, nullptr) << error;
#endif
    }

    const CurrentFolder current(planted.path());
    const SearchPath path(planted.path());
    std::string error;
    EXPECT_EQ(openRuntimeLibrary(kPlantedName, error), nullptr) << "loaded from the current folder or PATH";
    EXPECT_FALSE(error.empty());

    void* own = openRuntimeLibrary(ownName, error);
    ASSERT_NE(own, nullptr) << error;
    EXPECT_EQ(fileOf(own, "tessly_stand_in_decodings"), QFileInfo(standIn).canonicalFilePath());
}

} // namespace
} // namespace tessly
