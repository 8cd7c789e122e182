// SPDX-License-Identifier: MIT
// A whole session with the real dialogs leaves nothing on disk but the saved picture, and nothing in the
// user's registry where there is one. The session runs as a program of its own (support/DialogSession.cpp),
// with a home of its own, so that what Qt does when the program ends is seen too.

#include "app/SystemFileDialog.h"
#include "support/Fixtures.h"
#include "support/NativeDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

namespace tessly {
namespace {

struct Entry {
    bool folder;
    qint64 size;
    qint64 modified;
    qint64 changed;

    bool operator==(const Entry&) const = default;
};

/// Whether `path` is `folder` or lies in it.
bool isIn(const QString& path, const QString& folder)
{
    return path.compare(folder, Qt::CaseInsensitive) == 0 || path.startsWith(folder + u'/', Qt::CaseInsensitive);
}

/// Every entry under `root`, hidden ones included, and the root itself as ".": a folder's times show an
/// entry that was made and removed again. Entries in the `skipped` folders are left out.
std::map<QString, Entry> treeOf(const QString& root, const QStringList& skipped = {})
{
    std::map<QString, Entry> tree;
    const auto add = [&](const QString& name, const QFileInfo& info) {
        tree[name] = {info.isDir(), info.isDir() ? 0 : info.size(), info.lastModified().toMSecsSinceEpoch(),
                      info.metadataChangeTime().toMSecsSinceEpoch()};
    };
    add(QStringLiteral("."), QFileInfo(root));
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        if (std::any_of(skipped.begin(), skipped.end(),
                        [&](const QString& folder) { return isIn(entries.filePath(), folder); }))
            continue;
        add(QDir(root).relativeFilePath(entries.filePath()), entries.fileInfo());
    }
    return tree;
}

/// The names added, removed or changed between two looks at a tree.
QStringList changes(const std::map<QString, Entry>& before, const std::map<QString, Entry>& after)
{
    QStringList names;
    for (const auto& [name, entry] : after) {
        const auto earlier = before.find(name);
        if (earlier == before.end() || !(earlier->second == entry))
            names << name;
    }
    for (const auto& [name, entry] : before) {
        if (!after.contains(name))
            names << name;
    }
    names.sort();
    return names;
}

/// The entries directly in `root`, without descending.
std::map<QString, Entry> topLevelOf(const QString& root)
{
    std::map<QString, Entry> entries;
    for (const QFileInfo& info :
         QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        entries[info.fileName()]
            = {info.isDir(), info.isDir() ? 0 : info.size(), info.lastModified().toMSecsSinceEpoch(),
               info.metadataChangeTime().toMSecsSinceEpoch()};
    }
    return entries;
}

/// The lines of `after` that are not in `before`, both sorted, as one text.
std::string added(const QStringList& before, const QStringList& after)
{
    QStringList lines;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(lines));
    return lines.join(u'\n').toStdString();
}

TEST(DialogSession, LeavesNothingOnDiskButTheSavedPicture)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    const QString pictures = scratch.filePath(QStringLiteral("pictures"));
    for (const QString& folder : {home, runtime, temporary, pictures})
        ASSERT_TRUE(QDir().mkpath(folder));
    // Qt refuses a runtime folder that others may enter.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString picture = pictures + QStringLiteral("/photo.png");
    test::writeImage(test::patternImage(120, 80), picture, "PNG");
    // Wine's save dialog adds the type's extension to a name typed without it (Windows' does not), so the
    // name typed there has it already.
    const QString saved
        = pictures + (usesSystemFileDialog() ? QStringLiteral("/モザイク済み.jpg") : QStringLiteral("/モザイク済み"));

    std::map<QString, QString> roots = {{QStringLiteral("home"), home},
                                        {QStringLiteral("runtime"), runtime},
                                        {QStringLiteral("tmp"), temporary},
                                        {QStringLiteral("pictures"), pictures}};
    // On Windows what programs keep is not under HOME but in the profile's application data, the system's
    // shared data, the system folder and the temporary folder. The folders of the user's own documents are left
    // out (under Wine they are links to the Linux home, outside the Windows prefix), and of the profile itself
    // only its top level is looked at.
    std::map<QString, QString> walked;
    for (const char* variable : {"APPDATA", "LOCALAPPDATA", "ProgramData", "SystemRoot", "TEMP"}) {
        const QString folder = QDir::fromNativeSeparators(qEnvironmentVariable(variable));
        if (!folder.isEmpty())
            walked[QString::fromLatin1(variable)] = folder;
    }
    const QString profile = QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE"));
    QStringList skipped = test::foldersOfTheUsersDocuments();
    skipped << QDir(scratch.path()).absolutePath();
    const auto look = [&](const QString& label, const QString& root) {
        if (label == QStringLiteral("USERPROFILE"))
            return topLevelOf(root);
        return walked.contains(label) ? treeOf(root, skipped) : treeOf(root);
    };
    for (const auto& [label, folder] : walked)
        roots[label] = folder;
    if (!profile.isEmpty())
        roots[QStringLiteral("USERPROFILE")] = profile;
    std::map<QString, std::map<QString, Entry>> before;
    for (const auto& [label, root] : roots)
        before[label] = look(label, root);
    const QStringList registryBefore = test::userRegistry();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything a desktop keeps per user follows from HOME when the XDG variables are not set.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(temporary));
    environment.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(temporary));
    // The system's own dialog is shown on the platform the tests run on; Qt's is typed into offscreen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       usesSystemFileDialog() ? QGuiApplication::platformName() : QStringLiteral("offscreen"));
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start(QStringLiteral(TESSLY_DIALOG_SESSION), {picture, saved});
    ASSERT_TRUE(session.waitForFinished(120000)) << "the session did not end";
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.exitCode(), 0) << session.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(saved).isFile());

    for (const auto& [label, root] : roots) {
        SCOPED_TRACE(label.toStdString());
        // The saved picture is new in its folder, which changed by taking it; nothing else changed anywhere.
        const QStringList expected = label == QStringLiteral("pictures")
                                         ? QStringList{QStringLiteral("."), QFileInfo(saved).fileName()}
                                         : QStringList();
        EXPECT_EQ(changes(before[label], look(label, root)).join(QStringLiteral(", ")).toStdString(),
                  expected.join(QStringLiteral(", ")).toStdString());
    }
    const QStringList registryAfter = test::userRegistry();
    EXPECT_EQ(added(registryBefore, registryAfter), "") << "added to the user's registry";
    EXPECT_EQ(added(registryAfter, registryBefore), "") << "removed from the user's registry";
}

} // namespace
} // namespace tessly
