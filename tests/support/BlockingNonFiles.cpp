// SPDX-License-Identifier: MIT
#include "support/BlockingNonFiles.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessly::test {

namespace {

// Makes two things whose reads wait for another party, a FIFO and a pseudo-terminal, and finds out
// whether a call gets stuck on one. returnsOnItsOwn runs the call on its own thread while a
// watchdog thread calls release on the blocker once time is up. A FIFO is released by a brief open
// for writing, a terminal by closing its master descriptor.
class Fifo final : public BlockingNonFile {
public:
    explicit Fifo(QString path)
        : path_(std::move(path))
    {
    }
    QString path() const override { return path_; }
    // An open for writing meets the waiting reader, whose reads end at once when it closes.
    void release() override
    {
        // O_NONBLOCK makes the open fail at once when no reader is there, so release itself cannot
        // hang.
        const int writer = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }

private:
    QString path_;
};

// Owns the master descriptor, hence no copying. Setting it to -1 after the close lets release run
// again, also from the destructor, without closing a reused number.
class Terminal final : public BlockingNonFile {
public:
    Terminal(int master, QString path)
        : master_(master)
        , path_(std::move(path))
    {
    }
    ~Terminal() override { release(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    QString path() const override { return path_; }
    // With the near end closed, a read of the far end ends at once.
    void release() override
    {
        const std::lock_guard lock(mutex_);
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    std::mutex mutex_;
    int master_;
    QString path_;
};

} // namespace

std::unique_ptr<BlockingNonFile> fifoWithoutWriter(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("pipe.jpg"));
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return nullptr;
    return std::make_unique<Fifo>(path);
}

std::unique_ptr<BlockingNonFile> silentTerminal()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return nullptr;
    // The far end can be opened only after grantpt and unlockpt. ptsname may return a static
    // buffer, so the name is decoded into a QString straight away.
    const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    if (name == nullptr) {
        ::close(master);
        return nullptr;
    }
    return std::make_unique<Terminal>(master, QFile::decodeName(name));
}

bool returnsOnItsOwn(const std::function<void()>& call, BlockingNonFile& blocker)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        std::chrono::milliseconds wait = std::chrono::seconds(5);
        // The first wait is 5 seconds, later ones 100 ms: one release may come before the call
        // starts to wait, or the call may open the path again.
        while (!returned.wait_for(lock, wait, [&] { return done; })) {
            released = true;
            blocker.release();
            wait = std::chrono::milliseconds(100);
        }
    });
    call();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
    // Read without the lock, as the join has ended the only other thread that uses it.
    return !released;
}

} // namespace tessly::test
