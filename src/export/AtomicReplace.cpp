// SPDX-License-Identifier: MIT
#include "export/AtomicReplace.h"

#include "export/AtomicReplaceSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <utility>

namespace tessly {

// Short enough to fit beside a name of any length the file system takes; random, so that a file left
// there by someone else, or a second save into the same folder, is not met twice.
QString filesystem::temporaryNameIn(const QString& folder)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral(".tessly-");
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return QDir(folder).filePath(name);
}

namespace {

/// The file at the end of a chain of symbolic links, else the name itself. A link that leads nowhere
/// gives the name it leads to, so that saving through it creates that file; a loop gives the name itself.
QString finalTarget(const QString& name)
{
    QFileInfo info(name);
    for (int depth = 0; depth < 128 && info.isSymbolicLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymbolicLink() ? name : info.filePath();
}

/// Calls `create` with fresh names in `folder` while the name it was given is taken; `name` is the last.
template <typename Create>
filesystem::Created underAFreshName(const QString& folder, QString& name, Create create)
{
    filesystem::Created created = filesystem::Created::NameTaken;
    for (int attempt = 0; attempt < filesystem::kNameTries && created == filesystem::Created::NameTaken; ++attempt) {
        name = filesystem::temporaryNameIn(folder);
        created = create(name);
    }
    return created;
}

} // namespace

AtomicReplace::AtomicReplace(const QString& target)
    : target_(finalTarget(target))
    , handle_(filesystem::kNoHandle)
{
}

AtomicReplace::~AtomicReplace() { abandon(); }

std::optional<FileError> AtomicReplace::open()
{
    Q_ASSERT(handle_ == filesystem::kNoHandle && temporary_.isEmpty());
    if (std::optional<FileError> refused = filesystem::checkTarget(target_))
        return refused;
    const QFileInfo target(target_);
    const QString permissionsOf = target.exists() ? target_ : QString();
    const QString folder = target.absolutePath();
    FileError error;
    QString name;
    // A file that goes away with the process comes first; a named one, which a killed save leaves behind,
    // only where the system or the file system has no such file.
    filesystem::Created created = underAFreshName(folder, name, [&](const QString& candidate) {
        return filesystem::createSelfRemoving(target_, candidate, permissionsOf, handle_, error);
    });
    selfRemoving_ = created == filesystem::Created::Yes;
    if (created == filesystem::Created::Unsupported) {
        created = underAFreshName(folder, name, [&](const QString& candidate) {
            return filesystem::createNew(candidate, permissionsOf, handle_, error);
        });
    }
    if (created != filesystem::Created::Yes)
        return error;
    temporary_ = name;
    return std::nullopt;
}

std::optional<FileError> AtomicReplace::write(const char* data, std::size_t size)
{
    Q_ASSERT(handle_ != filesystem::kNoHandle);
    return filesystem::writeAll(handle_, data, size);
}

std::optional<FileError> AtomicReplace::commit()
{
    Q_ASSERT(handle_ != filesystem::kNoHandle);
    std::optional<FileError> error = filesystem::flush(handle_);
    if (!error && selfRemoving_) {
        error = filesystem::publish(std::exchange(handle_, filesystem::kNoHandle), temporary_, target_);
    } else if (!error) {
        error = filesystem::close(std::exchange(handle_, filesystem::kNoHandle));
        if (!error)
            error = filesystem::replace(temporary_, target_);
    }
    if (error) {
        abandon();
        return error;
    }
    temporary_.clear();
    return std::nullopt;
}

void AtomicReplace::abandon()
{
    if (handle_ != filesystem::kNoHandle)
        filesystem::closeQuietly(std::exchange(handle_, filesystem::kNoHandle));
    // A self-removing file went with its handle; its name, if it has one, may by now be another's.
    if (!temporary_.isEmpty() && !selfRemoving_)
        filesystem::removeQuietly(temporary_);
    temporary_.clear();
}

} // namespace tessly
