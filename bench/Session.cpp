// SPDX-License-Identifier: MIT
#include "Session.h"

#include "Floors.h"
#include "ProcessMemory.h"

#include "app/Form1.h"
#include "app/Messages.h"
#include "app/Prompts.h"
#include "platform/PictureDecoder.h"
#include "processing/Conversions.h"
#include "processing/FaceSearch.h"
#include "processing/Parameters.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tessly::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Answers the file dialogs with the file set here and every message box with OK, and keeps the
// messages other than the question before 75 % and the word that the photo, which shows no face, has none:
// any of them means a click did not do its job.
class BenchPrompts final : public Prompts {
public:
    QString file;
    QStringList unexpected;
    int noFaces = 0;

    std::optional<FileDialogAnswer> chooseFile(const FileDialogRequest&) override { return FileDialogAnswer{file, 0}; }
    MessageAnswer showMessage(const QString& text, const QString&, MessageButtons, MessageIcon) override
    {
        if (text == messages::noFacesFound())
            ++noFaces;
        else if (text != messages::slowReduction())
            unexpected.push_back(text);
        return MessageAnswer::Ok;
    }
};

void print(const std::string& name, double value) { std::printf("%s %.6f\n", name.c_str(), value); }

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A click as a user waits for it, the handler and the repaint it asks for, printed as `name`; the handler
// alone is printed beside it. An empty name clicks without timing.
void timedClick(QPushButton* button, const std::string& name)
{
    if (name.empty()) {
        button->click();
        QApplication::processEvents();
        return;
    }
    evictCaches();
    const auto start = Clock::now();
    button->click();
    const double handler = since(start);
    QApplication::processEvents();
    print(name, since(start));
    print(name + ".handler", handler);
    print(name + ".resident", double(residentBytes()));
}

// A press of Ctrl+F as a user waits for it, timed as a click is.
void timedFind(Form1& window, const std::string& name)
{
    if (name.empty()) {
        window.Picture2_FindFace(1);
        QApplication::processEvents();
        return;
    }
    evictCaches();
    const auto start = Clock::now();
    window.Picture2_FindFace(1);
    const double handler = since(start);
    QApplication::processEvents();
    print(name, since(start));
    print(name + ".handler", handler);
}

struct Failure {
    std::string what;
};

void require(bool done, const std::string& what)
{
    if (!done)
        throw Failure{what};
}

// Whether every cell of the grid is one colour, probed at its corners.
bool gridIsFlat(const PictureBox& box, QRect area, int cells)
{
    const int cellWidth = area.width() / cells;
    const int cellHeight = area.height() / cells;
    for (int r = 0; r < cells; ++r) {
        for (int c = 0; c < cells; ++c) {
            const float left = float(area.left() + c * cellWidth);
            const float top = float(area.top() + r * cellHeight);
            const Color colour = box.Point(left, top);
            if (colour == kNoPixel || box.Point(left + float(cellWidth - 1), top + float(cellHeight - 1)) != colour)
                return false;
        }
    }
    return true;
}

struct Working {
    QSize pixels;               ///< the working picture's drawable pixels
    QRect painted;              ///< the pixels the mosaic paints
    long long copiedPixels = 0; ///< pixels the mosaic copied from the working copy
};

double samplingStep(int percent) { return workingSizeOf(percent).value().divisor; }

// The size 保存 writes: the drawable size rounded as the writer rounds it, halves to the even neighbour.
QSize savedSize(const PictureBox& picture)
{
    return {toInt32(picture.ScaleWidth()).value_or(0), toInt32(picture.ScaleHeight()).value_or(0)};
}

// The floors, each measured where its click would come.
void openFloor(const SessionRequest& request, QSize photoSize)
{
    evictCaches();
    const std::optional<DecodeFloor> decoded = decodeFloor(request.photo);
    require(decoded && decoded->image.size() == photoSize, "libjpeg-turbo could not decode the photo");
    print("floor.open", decoded->milliseconds);
}

void confirmFloor(const Form1& window, const SessionRequest& request)
{
    evictCaches();
    const double sampled
        = freshSampleMilliseconds(window.Picture1->box().hDC(), samplingStep(request.percent), request.working);
    require(sampled >= 0, "no memory for the floor of 決定");
    print("floor.confirm", sampled);
}

// The pixels of `after` that no longer lie where `before`, which it shared, keeps them: what a mosaic copied.
long long copiedPixels(const DeviceContext& after, const DeviceContext& before)
{
    long long copied = 0;
    for (int y = 0; y < after.height(); ++y)
        for (const DeviceContext::Piece& piece : after.pieces(QRect(0, y, after.width(), 1)))
            if (reinterpret_cast<const std::uint32_t*>(piece.first) != before.rowInPlace(y) + piece.area.left())
                copied += piece.area.width();
    return copied;
}

// Whole rows of `width` pixels that hold `pixels`.
int copiedRowsOf(long long pixels, int width) { return int((pixels + width - 1) / width); }

void runFloor(const SessionRequest& request, QSize photoSize)
{
    evictCaches();
    const double painted
        = request.percent == 100
              ? freshMemsetMilliseconds(photoSize.width(), copiedRowsOf(request.copiedPixels, photoSize.width()))
              : residentMemsetMilliseconds(request.working.width(), request.working.height(),
                                           mosaicRectangle(request.working));
    require(painted >= 0, "no memory for the floor of 実行");
    print("floor.run", painted);
}

// The detector alone, built, on the copies that the search makes of the working picture: the upright one and
// the tilted ones.
void findFloor(const Form1& window)
{
    const std::vector<GreyCopy> copies = detectionCopies(window.Picture2->box().hDC());
    ModuleFaceDetector detector;
    // Built on a copy too small to hold a face, so that only the search is timed.
    (void)detector.find(GreyCopy{8, 8, std::vector<std::uint8_t>(64)});
    evictCaches();
    const auto start = Clock::now();
    std::size_t found = 0;
    for (const GreyCopy& copy : copies)
        found += detector.find(copy).size();
    print("floor.find", since(start));
    require(found == 0, "the detector found a face in the bench's photo");
}

void saveFloor(const Form1& window)
{
    const PictureBox& picture = window.Picture2->box();
    evictCaches();
    const QSize saved = savedSize(picture);
    const std::optional<EncodeFloor> encoded = encodeFloor(picture.hDC(), saved.width(), saved.height(), kSaveQuality);
    require(encoded && encoded->bytes > 0, "libjpeg-turbo could not encode the working picture");
    print("floor.save", encoded->milliseconds);
}

// The clicks of one session, each checked; the times go out under `prefix`. With request.floors, each
// click's floor is measured just before it and the click is not timed.
Working session(Form1& window, BenchPrompts& prompts, const SessionRequest& request, QSize photoSize,
                const char* prefix)
{
    const auto name
        = [&](const char* click) { return request.floors ? std::string() : std::string(prefix) + "." + click; };
    Working working;

    prompts.file = request.photo;
    if (request.floors && request.whole)
        openFloor(request, photoSize);
    timedClick(window.Command1, name("open"));
    const ImageControl& preview = window.Image1->control();
    require(preview.Picture().image().size() == photoSize && preview.Width() <= 750 && preview.Height() <= 600,
            "開く did not open and fit the photo");

    timedClick(window.Command4, name("process"));
    const PictureBox& copy = window.Picture1->box();
    require(copy.hDC().size() == photoSize && window.Picture1->isVisible(), "処理 did not make the working copy");

    window.Combo1->setEditText(QStringLiteral("%1%").arg(request.percent));
    if (request.floors && request.percent != 100)
        confirmFloor(window, request);
    timedClick(window.Command5, name("confirm"));
    const PictureBox& picture = window.Picture2->box();
    const DeviceContext shown = picture.hDC();
    working.pixels = shown.size();
    require(!shown.isNull() && window.Command3->isVisible(), "決定 did not make the working picture");
    require(!request.floors || request.percent == 100 || working.pixels == request.working,
            "the floor of 決定 was measured for another size");
    if (request.percent == 100) {
        require(shown.size() == photoSize
                    && shown.rowInPlace(shown.height() - 1) == copy.hDC().rowInPlace(shown.height() - 1),
                "決定 at 100 % does not share the working copy");
    } else {
        // A whole divisor divides in single precision, a fractional one in double.
        const WorkingSize size = workingSizeOf(request.percent).value();
        const int k = int(size.divisor);
        const float expected = size.doubleCounters() ? float(copy.Width() / size.divisor) : copy.Width() / float(k);
        require(picture.Width() == expected, "決定 gave the wrong size");
        if (!size.doubleCounters()) {
            for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1),
                                    QPoint(shown.width() / 3, shown.height() / 2)})
                require(picture.Point(float(at.x()), float(at.y())) == copy.Point(float(at.x() * k), float(at.y() * k)),
                        "決定 sampled the wrong pixels");
        }
    }

    if (request.find) {
        // Ctrl+F: the search of the working picture, and the press after it, which searches no more. The
        // bench's photo shows no face, so each press says so.
        if (request.floors)
            findFloor(window);
        const int saidBefore = prompts.noFaces;
        timedFind(window, name("find"));
        timedFind(window, name("findNext"));
        require(prompts.noFaces == saidBefore + 2, "Ctrl+F did not search the working picture");
    }

    if (request.whole) {
        // The drag: the corners and the counts, as the mouse and the keys leave them.
        working.painted = mosaicRectangle(working.pixels);
        window.Text1->setText(QString::number(working.painted.left()));
        window.Text2->setText(QString::number(working.painted.top()));
        window.Text3->setText(QString::number(working.painted.left() + working.painted.width()));
        window.Text4->setText(QString::number(working.painted.top() + working.painted.height()));
        window.Text5->setText(QString::number(kMosaicCells));
        window.Text6->setText(QString::number(kMosaicCells));
        if (request.floors)
            runFloor(request, photoSize);
        timedClick(window.Command3, name("run"));
        require(gridIsFlat(picture, working.painted, kMosaicCells), "実行 did not paint every cell");
        if (request.percent == 100) {
            working.copiedPixels = copiedPixels(picture.hDC(), copy.hDC());
            const long long painted = (long long)working.painted.width() * working.painted.height();
            require(working.copiedPixels >= painted
                        && working.copiedPixels < (long long)photoSize.width() * photoSize.height(),
                    "実行 copied the wrong pixels");
        }

        const QString saved = request.folder + QStringLiteral("/saved.jpg");
        QFile::remove(saved);
        prompts.file = saved;
        if (request.floors)
            saveFloor(window);
        timedClick(window.Command2, name("save"));
        require(QImageReader(saved).size() == savedSize(picture), "保存 did not write the working picture");
    }
    require(prompts.unexpected.isEmpty(), "a click said: " + prompts.unexpected.join(u' ').toStdString());
    return working;
}

} // namespace

void waitAsAUserWould()
{
#if defined(TESSLY_DECODER)
    setDecoderProgram(QString::fromUtf8(TESSLY_DECODER));
#endif
    QApplication::processEvents();
    for (const auto start = Clock::now(); since(start) < 1000;)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

QRect mosaicRectangle(QSize working)
{
    // Whole cells, so that every cell has the same size.
    const int width = working.width() / 3 / kMosaicCells * kMosaicCells;
    const int height = working.height() * 3 / 8 / kMosaicCells * kMosaicCells;
    return {working.width() / 6, working.height() / 8, width, height};
}

int runSession(const SessionRequest& request, int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QSize photoSize = QImageReader(request.photo).size();
    if (!photoSize.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(request.photo));
        return 1;
    }
    // Had before the baseline, so that the baseline holds it and the peak less the baseline does not.
    evictCaches();
    BenchPrompts prompts;
    Form1 window(prompts);
    window.show();
    waitAsAUserWould();
    print("memory.baseline", double(residentBytes()));
    try {
        if (request.floors) {
            session(window, prompts, request, photoSize, "");
            return 0;
        }
        const Working working = session(window, prompts, request, photoSize, "first");
        print("memory.peak", double(peakResidentBytes()));
        print("working.width", working.pixels.width());
        print("working.height", working.pixels.height());
        print("run.copiedPixels", double(working.copiedPixels));
        // The same clicks again in the same window, as a second photo would meet them.
        session(window, prompts, request, photoSize, "repeat");
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", failure.what.c_str());
        return 1;
    }
    return 0;
}

} // namespace tessly::bench
