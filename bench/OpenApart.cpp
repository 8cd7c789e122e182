// SPDX-License-Identifier: MIT
#include "OpenApart.h"

#include "Floors.h"
#include "ProcessMemory.h"

#include "platform/PictureDecoder.h"
#include "processing/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace tessly::bench {

namespace {

// The resident memory of this process's children, as the system counts it, in bytes: the waiting decoder.
double childrenResidentBytes()
{
    double bytes = 0;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + u'/' + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid.trimmed())));
            if (pid.trimmed().isEmpty() || !status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    bytes += line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
        }
    }
    return bytes;
}

} // namespace

int runOpenApart(const QString& photo, bool apart)
{
    const QSize size = QImageReader(photo).size();
    if (apart) {
        setDecoderProgram(QString::fromUtf8(TESSLY_DECODER));
        prepareDecoder();
        // The least a user takes from the window's first frame to 開く; the decoder loads its readers meanwhile.
        QThread::msleep(1000);
        std::printf("decoder.resident %.0f\n", childrenResidentBytes());
    }
    evictCaches();
    std::printf("memory.baseline %.0f\n", double(residentBytes()));
    const auto start = std::chrono::steady_clock::now();
    StdPicture picture;
    try {
        picture = apart ? decodePictureApart(photo) : LoadPicture(photo);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "could not read %s: %s\n", qPrintable(photo), error.what());
        return 1;
    }
    const double milliseconds
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("open %.6f\n", milliseconds);
    // Every page read once, as 処理's copy reads them: the shared block is mapped into this process only as it
    // is read, and counts in its memory from then on.
    const auto touchStart = std::chrono::steady_clock::now();
    const QImage& image = picture.image();
    unsigned sum = 0;
    for (qsizetype at = 0; at < image.sizeInBytes(); at += 4096)
        sum += image.constBits()[at];
    std::printf("touch %.6f\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - touchStart).count()
                    + (sum == 0xffffffffu ? 1 : 0));
    std::printf("memory.peak %.0f\n", double(peakResidentBytes()));
    return picture.image().size() == size ? 0 : 1;
}

} // namespace tessly::bench
