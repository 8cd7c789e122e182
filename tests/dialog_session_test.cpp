// SPDX-License-Identifier: MIT
// A whole session with the real dialogs leaves nothing on disk but the saved picture. The session runs
// as a program of its own (support/DialogSession.cpp), with a home of its own, so that what Qt does when
// the program ends is seen too.

#include "app/SystemFileDialog.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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

/// Every entry under `root`, hidden ones included, and the root itself as ".": a folder's times show an
/// entry that was made and removed again.
std::map<QString, Entry> treeOf(const QString& root)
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

TEST(DialogSession, LeavesNothingOnDiskButTheSavedPicture)
{
    if (usesSystemFileDialog())
        GTEST_SKIP() << "the system's own dialog cannot be typed into from here";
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
    const QString saved = pictures + QStringLiteral("/モザイク済み");

    const std::map<QString, QString> roots = {{QStringLiteral("home"), home},
                                              {QStringLiteral("runtime"), runtime},
                                              {QStringLiteral("tmp"), temporary},
                                              {QStringLiteral("pictures"), pictures}};
    std::map<QString, std::map<QString, Entry>> before;
    for (const auto& [label, root] : roots)
        before[label] = treeOf(root);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything a desktop keeps per user follows from HOME when the XDG variables are not set.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
        EXPECT_EQ(changes(before[label], treeOf(root)).join(QStringLiteral(", ")).toStdString(),
                  expected.join(QStringLiteral(", ")).toStdString());
    }
}

} // namespace
} // namespace tessly
