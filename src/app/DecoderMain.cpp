// SPDX-License-Identifier: MIT
// tessly-decode: reads one picture file for the window, in a process of its own that has never held another
// picture. It loads the readers, locks itself in, then waits on its channel for the file (and on Linux the
// shared block), says the picture's size, decodes it into the block once the window has sized it, and says
// it is done. It exits after that one file, whatever became of it.

#include "platform/DecoderChannel.h"
#include "platform/DecoderLockDown.h"
#include "processing/CmykJpeg.h"
#include "processing/CommandError.h"
#include "processing/HeifReader.h"
#include "processing/PictureLoader.h"
#include "surfaces/PageMemory.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#if !defined(Q_OS_WIN)
#include <malloc.h>
#include <time.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <new>

namespace tessly {

namespace {

// The block the window shares, mapped here once the window has given it the size said.
class SharedBlock : public PictureMemory {
public:
    SharedBlock(DecoderChannel channel, const DecoderJob& job)
        : channel_(channel)
        , job_(job)
    {
    }

    QImage block(int width, int height) override
    {
        if (start_ != nullptr || width <= 0 || height <= 0)
            throw CommandError("the picture asked for a second block");
        const auto w = std::uint32_t(width);
        const auto h = std::uint32_t(height);
        if (!limitDecoderTo(w, h))
            throw CommandError("the decoder could not lower its limits");
        if (!sendDecodeMessage(channel_, {DecodeKind::Size, DecodeRefusal::Damaged, w, h}))
            throw CommandError("the window is gone");
        const std::optional<DecodeMessage> go = receiveDecodeMessage(channel_);
        if (!go || go->kind != DecodeKind::Go || go->width != w || go->height != h)
            throw CommandError("the window did not size the block");
        const std::size_t bytes = std::size_t(w) * h * sizeof(std::uint32_t);
        void* start = mapDecoderBlock(job_, *go, bytes);
        if (start == nullptr || !makeResident(start, bytes))
            return {};
        start_ = start;
        // The mapping lives as long as the process, which ends after this one picture.
        return QImage(static_cast<uchar*>(start), width, height, qsizetype(w) * 4, QImage::Format_RGB32);
    }

    [[nodiscard]] const void* start() const { return start_; }

private:
    DecoderChannel channel_;
    DecoderJob job_;
    void* start_ = nullptr;
};

// Everything that would otherwise be opened on the first file: Qt's image plugins (a reader that decides by
// content asks every one of them), libheif and its codecs, the JPEG library for CMYK JPEGs, and the memory
// allocator's arenas.
void loadReaders()
{
#if !defined(Q_OS_WIN)
    // The allocator otherwise counts the processors, from a file, when a thread first allocates.
    mallopt(M_ARENA_MAX, 8);
    // The time zone is read from a file on the first local time that anything asks for (Little CMS stamps
    // the profiles it makes); read now, it is kept.
    tzset();
#endif
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader reader(&nothing);
    reader.setDecideFormatFromContent(true);
    (void)reader.format();
    (void)prepareHeifReader();
    (void)prepareCmykJpegDecoder();
}

void decode(DecoderChannel channel, const DecoderJob& job)
{
    const auto refuse = [channel](DecodeRefusal why) {
        (void)sendDecodeMessage(channel, {DecodeKind::Refused, why, 0, 0});
    };
    QFile file;
    SharedBlock memory(channel, job);
    try {
        if (!file.open(job.file, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return refuse(DecodeRefusal::NotAPicture);
        const StdPicture picture = LoadPicture(file, memory);
        // The picture is the shared block itself, or the window would see something else.
        if (picture.image().constBits() != memory.start())
            return refuse(DecodeRefusal::Damaged);
        (void)sendDecodeMessage(channel, {DecodeKind::Done, DecodeRefusal::Damaged, std::uint32_t(picture.width()),
                                          std::uint32_t(picture.height())});
    } catch (const OutOfMemoryError&) {
        refuse(DecodeRefusal::OutOfMemory);
    } catch (const std::bad_alloc&) {
        refuse(DecodeRefusal::OutOfMemory);
    } catch (const TooLargeError&) {
        refuse(DecodeRefusal::TooLarge);
    } catch (const NotAPictureError&) {
        refuse(DecodeRefusal::NotAPicture);
    } catch (...) {
        // A reader's own failure, or a thread that could not be started: the file is refused as unreadable.
        refuse(DecodeRefusal::Damaged);
    }
}

void silent(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

} // namespace tessly

int main(int argc, char* argv[])
{
    // Nothing is written but to the channel.
    qInstallMessageHandler(tessly::silent);
    const std::optional<tessly::DecoderChannel> channel = tessly::decoderChannel(argc, argv);
    if (!channel)
        std::_Exit(2);
    tessly::loadReaders();
    // A decoder that cannot lock itself in exits without a word, and the window refuses the file.
    if (!tessly::lockDownDecoder(*channel))
        std::_Exit(2);
    const std::optional<tessly::DecoderJob> job = tessly::receiveDecoderJob(*channel);
    if (job)
        tessly::decode(*channel, *job);
    // Straight out: nothing of the libraries' clean-up runs in the locked-in process.
    std::_Exit(0);
}
