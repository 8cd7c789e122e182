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

#include <optional>
#include <ostream>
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

/// Whether the library file `file` loads when named in full, past the loader's rule.
bool loadsFromItsFile(const QString& file)
{
#if defined(Q_OS_WIN)
    const HMODULE library = LoadLibraryW(QDir::toNativeSeparators(file).toStdWString().c_str());
    if (library != nullptr)
        FreeLibrary(library);
#else
    void* library = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr)
        dlclose(library);
#endif
    return library != nullptr;
}

enum class Place { CurrentFolder, SearchPath };

void PrintTo(Place place, std::ostream* os) { *os << (place == Place::CurrentFolder ? "CurrentFolder" : "Path"); }

class PlantedLibrary : public ::testing::TestWithParam<Place> { };

// A library under a name of its own, and one under the name of a library beside the program, in the current
// folder or on PATH: neither is loaded from there, and the program's own is loaded from its place.
TEST_P(PlantedLibrary, IsNeverLoadedFromThere)
{
    QTemporaryDir planted;
    ASSERT_TRUE(planted.isValid());
    const QString standIn = standInFile();
    const QString plantedFile = QFileInfo(planted.filePath(QString::fromLatin1(kPlantedName))).absoluteFilePath();
    ASSERT_TRUE(QFile::copy(standIn, plantedFile));
    ASSERT_TRUE(loadsFromItsFile(plantedFile)) << "the planted copy is no library";
#if defined(Q_OS_WIN)
    // On Windows the stand-in lies beside the program and is asked for by its name alone; a name with a
    // folder in it is refused, wherever it leads.
    const QString standInName = QFileInfo(standIn).fileName();
    ASSERT_TRUE(QFile::copy(standIn, planted.filePath(standInName)));
    const std::string ownName = standInName.toStdString();
    std::string refusal;
    EXPECT_EQ(openRuntimeLibrary(QDir::toNativeSeparators(plantedFile).toStdString(), refusal), nullptr);
#else
    const std::string ownName = standIn.toStdString();
#endif

    std::optional<CurrentFolder> current;
    std::optional<SearchPath> path;
    if (GetParam() == Place::CurrentFolder)
        current.emplace(planted.path());
    else
        path.emplace(planted.path());
    std::string error;
    EXPECT_EQ(openRuntimeLibrary(kPlantedName, error), nullptr) << "loaded from where it was planted";
    EXPECT_FALSE(error.empty());

    void* own = openRuntimeLibrary(ownName, error);
    ASSERT_NE(own, nullptr) << error;
    EXPECT_EQ(fileOf(own, "tessly_stand_in_decodings"), QFileInfo(standIn).canonicalFilePath());
}

INSTANTIATE_TEST_SUITE_P(Places, PlantedLibrary, ::testing::Values(Place::CurrentFolder, Place::SearchPath),
                         [](const auto& test) {
                             return std::string(test.param == Place::CurrentFolder ? "CurrentFolder" : "Path");
                         });

} // namespace
} // namespace tessly
