// Times the real handlers on an offscreen window over a generated photo-like picture, beside the time a
// plain memcpy of the same bytes takes, and reports the process's peak memory.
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

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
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

// One measured step: what it does, how many bytes a memcpy of its pixel traffic moves (0 when it moves no
// pixels of its own), and a check that it did its job.
struct Step {
    std::string name;
    std::function<void()> run;
    std::function<std::size_t()> copyBytes;
    std::function<bool()> check;
};

double memcpyMilliseconds(std::size_t bytes, int runs)
{
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millisecondsOf([&] { std::memcpy(to.data(), from.data(), bytes); }));
    // Keeps the copy from being optimised away.
    if (to[bytes / 2] != 1)
        std::abort();
    return median(times);
}

std::size_t drawableBytes(const tessly::PictureBox& box)
{
    return std::size_t(box.hDC().width()) * std::size_t(box.hDC().height()) * 4;
}

std::vector<Step> steps(Form1& window, QSize pictureSize)
{
    std::vector<Step> table;
    table.push_back({"open (load and fit)", [&window] { window.Command1->click(); }, [] { return std::size_t(0); },
                     [&window, pictureSize] {
                         const auto& preview = window.Image1->control();
                         return preview.Picture().image().size() == pictureSize && preview.Width() <= 750.0f
                                && preview.Height() <= 600.0f;
                     }});
    table.push_back({"処理 (working copy)", [&window] { window.Command4->click(); }, [] { return std::size_t(0); },
                     [&window, pictureSize] {
                         return window.Picture1->box().hDC().size() == pictureSize && window.Picture1->isVisible();
                     }});
    const struct {
        const char* text;
        double k;
    } sizes[] = {{"100%", 1}, {"75%", 1.3}, {"50%", 2}, {"35%", 3}, {"25%", 4}};
    for (const auto& size : sizes) {
        const QString text = QString::fromLatin1(size.text);
        const double k = size.k;
        table.push_back({std::string("決定 ") + size.text,
                         [&window, text] {
                             window.Combo1->setEditText(text);
                             window.Command5->click();
                         },
                         // Read and write every target pixel once.
                         [&window] { return drawableBytes(window.Picture2->box()); },
                         [&window, k] {
                             const auto& source = window.Picture1->box();
                             const auto& target = window.Picture2->box();
                             const float expectWidth = k == 1 ? source.Width()
                                                       : k == 1.3 ? float(source.Width() / 1.3)
                                                                  : source.Width() / float(k);
                             return target.Width() == expectWidth && !target.hDC().isNull()
                                    && target.Point(0, 0) == source.Point(0, 0) && window.Command3->isVisible();
                         }});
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
    Form1 window(prompts);
    window.show();
    QApplication::processEvents();

    const double decodedMegabytes = double(pictureSize.width()) * pictureSize.height() * 4 / (1024.0 * 1024.0);
    std::printf("picture %d x %d, decoded %.1f MB; %d run(s) a step; start peak %.1f MB\n", pictureSize.width(),
                pictureSize.height(), decodedMegabytes, runs, peakMegabytes());

    const std::vector<Step> table = steps(window, pictureSize);

    // One session first, each step once in order, for the peak memory a user's session reaches.
    bool ok = true;
    for (const Step& step : table) {
        step.run();
        QApplication::processEvents();
        const bool done = step.check();
        ok = ok && done;
        std::printf("  %-22s %s  peak %.1f MB (%.2f x decoded)\n", step.name.c_str(), done ? "ok    " : "FAILED",
                    peakMegabytes(), peakMegabytes() / decodedMegabytes);
    }
    if (!ok)
        return 1;

    std::printf("\n%-22s %12s %12s %12s %8s %10s\n", "step", "first ms", "median ms", "memcpy ms", "ratio", "peak MB");
    for (const Step& step : table) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            times.push_back(millisecondsOf(step.run));
            if (!step.check()) {
                std::printf("%s FAILED its check\n", step.name.c_str());
                return 1;
            }
        }
        const std::size_t bytes = step.copyBytes();
        const double medianMs = median(times);
        if (bytes > 0) {
            const double copyMs = memcpyMilliseconds(bytes, std::max(runs, 3));
            std::printf("%-22s %12.2f %12.2f %12.2f %8.2f %10.1f\n", step.name.c_str(), times.front(), medianMs, copyMs,
                        copyMs > 0 ? medianMs / copyMs : 0.0, peakMegabytes());
        } else {
            std::printf("%-22s %12.2f %12.2f %12s %8s %10.1f\n", step.name.c_str(), times.front(), medianMs, "-", "-",
                        peakMegabytes());
        }
    }
    std::printf("peak %.1f MB = %.2f x the decoded picture\n", peakMegabytes(), peakMegabytes() / decodedMegabytes);
    return 0;
}
