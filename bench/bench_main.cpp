// Times the real handlers on an offscreen window over a generated photo-like picture: open, 処理, 決定 at
// each size, 実行 and 保存, each beside a plain memcpy of the pixel bytes it moves or, for 保存, beside
// cjpeg on the same pixels; and reports the process's peak memory over one session of all the steps.
// `--smoke` runs every step once on a small picture and fails on any step that does not do its job.

#include "app/Form1.h"
#include "app/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

namespace {

using tessly::Form1;

// Answers the open dialog with the generated file and every message with OK.
class BenchPrompts final : public tessly::Prompts {
public:
    QString file;
    std::optional<tessly::FileDialogAnswer> chooseFile(const tessly::FileDialogRequest&) override
    {
        return tessly::FileDialogAnswer{file, 0};
    }
    tessly::MessageAnswer showMessage(const QString&, const QString&, tessly::MessageButtons, tessly::MessageIcon) override
    {
        return tessly::MessageAnswer::Ok;
    }
};

// Smooth gradients with a few soft blobs and some noise, so the JPEG is about as hard as a photo.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 noise(12345);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double wave = 0.5 + 0.5 * std::sin(u * 17.0 + v * 11.0) * std::cos(v * 23.0 - u * 5.0);
            const int r = std::clamp(int(255 * (0.6 * u + 0.4 * wave)) + grain(noise), 0, 255);
            const int g = std::clamp(int(255 * (0.5 * v + 0.5 * (1 - wave))) + grain(noise), 0, 255);
            const int b = std::clamp(int(255 * (0.3 + 0.4 * u * v + 0.3 * wave)) + grain(noise), 0, 255);
            row[x] = 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
        }
    }
    return image;
}

// Made in a child process, so that the picture held while encoding does not count in our peak memory.
bool makePicture(const QString& path, int width, int height)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        QImageWriter writer(path, "JPG");
        writer.setQuality(90);
        _exit(writer.write(photoLike(width, height)) ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process's resident memory now, from /proc (0 where there is none).
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Pixel bytes a step moves: what it reads and what it writes.
struct Traffic {
    std::size_t read = 0;
    std::size_t written = 0;
};

// One measured step: what it does, an untimed preparation before each run (it may be empty), the bytes it
// moves (none for a step that moves no pixels of its own), a check that it did its job, and an optional
// outside program doing the same job, timed as a reference.
struct Step {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<Traffic()> traffic;
    std::function<bool()> check;
    std::function<double()> reference;
};

// Overwrites a buffer larger than the last-level cache, so that every timed run, of a step or of a
// memcpy, starts from main memory as a user's click does.
void evictCaches()
{
    static std::vector<char> scratch(std::size_t{96} << 20);
    static char tick = 0;
    std::memset(scratch.data(), ++tick, scratch.size());
}

double memcpyMilliseconds(std::size_t bytes, int runs)
{
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        evictCaches();
        times.push_back(millisecondsOf([&] { std::memcpy(to.data(), from.data(), bytes); }));
    }
    // Keeps the copy from being optimised away.
    if (to[bytes / 2] != 1)
        std::abort();
    return median(times);
}

std::size_t drawableBytes(const tessly::PictureBox& box)
{
    return std::size_t(box.hDC().width()) * std::size_t(box.hDC().height()) * 4;
}

void chooseSize(Form1& window, const char* size)
{
    window.Combo1->setEditText(QString::fromLatin1(size));
    window.Command5->click();
}

// The grid fields for a mosaic over the whole working picture.
void fillGrid(Form1& window, int columns, int rows)
{
    const tessly::PictureBox& box = window.Picture2->box();
    window.Text1->setText(QStringLiteral("0"));
    window.Text2->setText(QStringLiteral("0"));
    window.Text3->setText(QString::number(box.hDC().width()));
    window.Text4->setText(QString::number(box.hDC().height()));
    window.Text5->setText(QString::number(columns));
    window.Text6->setText(QString::number(rows));
}

// Whether every cell of a columns x rows grid over the whole picture is one colour, probed at its corners.
bool gridIsFlat(const tessly::PictureBox& box, int columns, int rows)
{
    const int cellWidth = qRound(double(box.hDC().width()) / columns);
    const int cellHeight = qRound(double(box.hDC().height()) / rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float left = float(c * cellWidth);
            const float top = float(r * cellHeight);
            const tessly::Color colour = box.Point(left, top);
            const float right = std::min(left + cellWidth - 1, box.ScaleWidth() - 1);
            const float bottom = std::min(top + cellHeight - 1, box.ScaleHeight() - 1);
            if (colour == tessly::kNoPixel || box.Point(right, bottom) != colour)
                return false;
        }
    }
    return true;
}

// The same pixels through libjpeg-turbo's own command-line encoder, from a PPM written beforehand:
// process start and reading the PPM included, as a user of the tool would meet them.
std::function<double()> cjpegReference(std::unique_ptr<Form1>& window, const QString& folder, int runs)
{
    return [&window, folder, runs] {
        const tessly::PictureBox& box = window->Picture2->box();
        const QImage dc = box.hDC().copy();
        const int width = qRound(box.ScaleWidth());
        const int height = qRound(box.ScaleHeight());
        const QString ppm = folder + QStringLiteral("/working.ppm");
        if (!dc.copy(0, 0, width, height).save(ppm, "PPM"))
            return -1.0;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            evictCaches();
            QProcess cjpeg;
            times.push_back(millisecondsOf([&] {
                cjpeg.start(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("50"),
                                                      QStringLiteral("-outfile"), folder + QStringLiteral("/cjpeg.jpg"),
                                                      ppm});
                cjpeg.waitForFinished(-1);
            }));
            if (cjpeg.exitStatus() != QProcess::NormalExit || cjpeg.exitCode() != 0)
                return -1.0;
        }
        QFile::remove(ppm);
        return median(times);
    };
}

std::vector<Step> steps(std::unique_ptr<Form1>& window, BenchPrompts& prompts, const QString& picture,
                        const QString& folder, QSize pictureSize, int runs)
{
    std::vector<Step> table;
    table.push_back({"open (load and fit)",
                     // Each open starts from a new window, so that no earlier picture is still held.
                     [&window, &prompts, picture] {
                         window.reset();
                         window = std::make_unique<Form1>(prompts);
                         window->show();
                         prompts.file = picture;
                     },
                     [&window] { window->Command1->click(); }, [] { return Traffic{}; },
                     [&window, pictureSize] {
                         const auto& preview = window->Image1->control();
                         return preview.Picture().image().size() == pictureSize && preview.Width() <= 750.0f
                                && preview.Height() <= 600.0f;
                     },
                     {}});
    table.push_back({"処理 (working copy)", {}, [&window] { window->Command4->click(); }, [] { return Traffic{}; },
                     [&window, pictureSize] {
                         return window->Picture1->box().hDC().size() == pictureSize && window->Picture1->isVisible();
                     },
                     {}});
    const struct {
        const char* text;
        double k;
    } sizes[] = {{"100%", 1}, {"75%", 1.3}, {"50%", 2}, {"35%", 3}, {"25%", 4}};
    for (const auto& size : sizes) {
        const char* text = size.text;
        const double k = size.k;
        table.push_back({std::string("決定 ") + text, {}, [&window, text] { chooseSize(*window, text); },
                         // Point sampling reads one pixel for every pixel it writes.
                         [&window] {
                             const std::size_t bytes = drawableBytes(window->Picture2->box());
                             return Traffic{bytes, bytes};
                         },
                         [&window, k] {
                             const auto& source = window->Picture1->box();
                             const auto& target = window->Picture2->box();
                             const float expectWidth = k == 1     ? source.Width()
                                                       : k == 1.3 ? float(source.Width() / 1.3)
                                                                  : source.Width() / float(k);
                             return target.Width() == expectWidth && !target.hDC().isNull()
                                    && target.Point(0, 0) == source.Point(0, 0) && window->Command3->isVisible();
                         },
                         {}});
    }
    for (const int cells : {50, 4}) {
        const std::string grid = std::to_string(cells) + "x" + std::to_string(cells);
        table.push_back({"実行 " + grid + " after 決定",
                         [&window, cells] {
                             chooseSize(*window, "100%");
                             fillGrid(*window, cells, cells);
                         },
                         [&window] { window->Command3->click(); },
                         [&window] { return Traffic{0, drawableBytes(window->Picture2->box())}; },
                         [&window, cells] { return gridIsFlat(window->Picture2->box(), cells, cells); }, {}});
        table.push_back({"実行 " + grid + " again", {}, [&window] { window->Command3->click(); },
                         [&window] { return Traffic{0, drawableBytes(window->Picture2->box())}; },
                         [&window, cells] { return gridIsFlat(window->Picture2->box(), cells, cells); }, {}});
    }
    for (const char* size : {"100%", "50%"}) {
        const QString saved = folder + QStringLiteral("/saved.jpg");
        table.push_back({std::string("保存 ") + size,
                         [&window, &prompts, size, saved] {
                             if (window->Combo1->currentText() != QString::fromLatin1(size))
                                 chooseSize(*window, size);
                             prompts.file = saved;
                         },
                         [&window] { window->Command2->click(); }, [] { return Traffic{}; },
                         [&window, saved] {
                             const tessly::PictureBox& box = window->Picture2->box();
                             return QImageReader(saved).size()
                                    == QSize(qRound(box.ScaleWidth()), qRound(box.ScaleHeight()));
                         },
                         cjpegReference(window, folder, runs)});
    }
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const QSize pictureSize = smoke ? QSize(600, 400) : QSize(6000, 4000);
    const int runs = smoke ? 1 : 5;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    if (!dir.isValid() || !makePicture(file, pictureSize.width(), pictureSize.height())) {
        std::fprintf(stderr, "could not write the test picture\n");
        return 1;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchPrompts prompts;
    prompts.file = file;
    auto window = std::make_unique<Form1>(prompts);
    window->show();

    const double decodedMegabytes = double(pictureSize.width()) * pictureSize.height() * 4 / (1024.0 * 1024.0);
    std::printf("picture %d x %d, decoded %.1f MB; %d run(s) a step; start peak %.1f MB\n", pictureSize.width(),
                pictureSize.height(), decodedMegabytes, runs, peakMegabytes());

    std::vector<Step> table = steps(window, prompts, file, dir.path(), pictureSize, runs);
    // The session pass reuses the window the open made; the timing pass opens into new ones.
    const auto openPrepare = std::exchange(table.front().prepare, [] {});

    // One session first, each step once in order, for the peak memory a user's session reaches.
    bool ok = true;
    for (const Step& step : table) {
        if (step.prepare)
            step.prepare();
        step.run();
        QApplication::processEvents();
        const bool done = step.check();
        ok = ok && done;
        std::printf("  %-28s %s  resident %.1f MB, peak %.1f MB (%.2f x decoded)\n", step.name.c_str(),
                    done ? "ok    " : "FAILED", residentMegabytes(), peakMegabytes(), peakMegabytes() / decodedMegabytes);
    }
    if (!ok)
        return 1;
    const double sessionPeak = peakMegabytes();
    table.front().prepare = openPrepare;

    std::printf("\nmedian of %d runs, each from cold caches; memcpy moves the step's pixel bytes "
                "(read and written) between buffers of that size\n",
                runs);
    std::printf("%-28s %10s %10s %10s %7s %13s %7s\n", "step", "first ms", "median ms", "memcpy ms", "ratio",
                "reference ms", "ratio");
    for (const Step& step : table) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            if (step.prepare)
                step.prepare();
            evictCaches();
            times.push_back(millisecondsOf(step.run));
            if (!step.check()) {
                std::printf("%s FAILED its check\n", step.name.c_str());
                return 1;
            }
        }
        const double medianMs = median(times);
        const Traffic traffic = step.traffic();
        const std::size_t bytes = std::max(traffic.read, traffic.written);
        std::printf("%-28s %10.2f %10.2f", step.name.c_str(), times.front(), medianMs);
        if (bytes > 0) {
            const double copyMs = memcpyMilliseconds(bytes, std::max(runs, 3));
            std::printf(" %10.2f %7.2f", copyMs, copyMs > 0 ? medianMs / copyMs : 0.0);
        } else {
            std::printf(" %10s %7s", "-", "-");
        }
        if (step.reference && QStandardPaths::findExecutable(QStringLiteral("cjpeg")).size() > 0) {
            const double referenceMs = step.reference();
            if (referenceMs < 0) {
                std::printf("\n%s: the reference encoder failed\n", step.name.c_str());
                return 1;
            }
            std::printf(" %13.2f %7.2f  (cjpeg -quality 50)", referenceMs, medianMs / referenceMs);
        }
        std::printf("\n");
    }
    std::printf("session peak %.1f MB = %.2f x the decoded picture (the timing pass adds its %d MB cache-evicting "
                "buffer and reopens: %.1f MB)\n",
                sessionPeak, sessionPeak / decodedMegabytes, 96, peakMegabytes());
    return 0;
}
