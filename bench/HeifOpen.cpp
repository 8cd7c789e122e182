// SPDX-License-Identifier: MIT
#include "HeifOpen.h"

#include "FirstOpen.h"
#include "Floors.h"
#include "Photo.h"
#include "Programs.h"

#include "Session.h"

#include "app/Form1.h"
#include "app/Prompts.h"
#include "platform/RuntimeLibrary.h"
#include "processing/HeifLibrary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace tessly::bench {

namespace {

// Runs `program` to its end in the bench's own environment.
std::optional<double> run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    return runProgram(program, arguments, QProcessEnvironment::systemEnvironment(), output);
}

// Tries the load itself instead of looking for a file, and drops the error text because the caller
// only needs yes or no.
bool heifLibraryOpens()
{
    std::string error;
    return openRuntimeLibrary(systemHeifLibraryName(), error) != nullptr;
}

} // namespace

// The parent, benchHeifOpen(), starts the bench's own executable with --heif-open and reads the
// "name value" lines printed here, so their form and names have to stay in step with its parser.
int runHeifOpen(const QString& photo, int width, int height, int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // the window then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    evictCaches();
    OpenPrompts prompts;
    prompts.file = photo;
    Form1 window(prompts);
    window.show();
    waitAsAUserWould();
    // Both passes use one process and one window, so one-time costs fall on heif.first and
    // heif.repeat shows a click without them.
    for (const char* name : {"heif.first", "heif.repeat"}) {
        evictCaches();
        QElapsedTimer clock;
        clock.start();
        // click() runs the connected handler before it returns, so the first reading is the
        // handler alone; the second, after processEvents(), also holds the events it left pending,
        // such as repaints.
        window.Command1->click();
        const double handler = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        std::printf("%s %.6f\n%s.handler %.6f\n", name, double(clock.nsecsElapsed()) / 1e6, name, handler);
        // Checked after the clock is read, so it costs the figures nothing. The message count runs
        // over both passes: one message in either fails the run.
        if (window.Image1->control().Picture().image().size() != QSize(width, height) || prompts.messages != 0) {
            std::fprintf(stderr, "開く did not open the HEIC at %d x %d\n", width, height);
            return 1;
        }
    }
    return 0;
}

bool benchHeifOpen(const QString& folder, int runs, bool smoke)
{
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("heif-convert"));
    // Missing tools count as a skip, not a failure, hence true.
    if (encoder.isEmpty() || converter.isEmpty() || !heifLibraryOpens()) {
        std::printf("\nHEIC 開く: skipped, heif-enc, heif-convert or libheif is not installed\n");
        return true;
    }
    // A phone's 12-megapixel photo; the short run's picture only has to open.
    const QSize size = smoke ? QSize(640, 480) : QSize(4032, 3024);
    const QString jpeg = folder + QStringLiteral("/heif-source.jpg");
    const QString photo = folder + QStringLiteral("/photo.heic");
    if (!writePhoto(jpeg, size.width(), size.height())
        || !run(encoder, {QStringLiteral("--quiet"), QStringLiteral("-q"), QStringLiteral("85"), QStringLiteral("-o"),
                          photo, jpeg})) {
        std::fprintf(stderr, "could not make the HEIC photo\n");
        return false;
    }
    // Only the HEIC is timed; it stays in the folder, as every run and the final size line read
    // it.
    QFile::remove(jpeg);
    // heif-convert of Debian's libheif 1.15 writes JPEG, PNG or Y4M, not PPM: Y4M is the decoded planes as
    // they are, with no compression and no colour conversion, the least it can do with the pixels.
    const QString decoded = folder + QStringLiteral("/decoded.y4m");
    QMap<QString, std::vector<double>> figures;
    for (int i = 0; i < (smoke ? 1 : runs); ++i) {
        QByteArray output;
        if (!run(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--heif-open"), photo, QString::number(size.width()), QString::number(size.height())},
                 &output))
            return false;
        // A line such as "heif.first 812.5" adds 812.5 under its name; the empty piece after the
        // last newline has one part and is passed over.
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 2)
                figures[QString::fromLatin1(parts[0])].push_back(parts[1].toDouble());
        }
        // The floor is taken right after each click run, so a slow drift of the machine touches
        // both series alike.
        const std::optional<double> floor = run(converter, {QStringLiteral("--quiet"), photo, decoded});
        // Y4M holds at least one luma byte per pixel, so 4032 x 3024 needs 12,192,768 bytes or
        // more; a missing file has size 0 and fails too.
        if (!floor || QFile(decoded).size() < qint64(size.width()) * size.height()) {
            std::fprintf(stderr, "heif-convert did not decode the HEIC\n");
            return false;
        }
        figures[QStringLiteral("floor")].push_back(*floor);
        // Removed so that a file left from this run cannot satisfy the next run's size check.
        QFile::remove(decoded);
    }
    // A name that was never printed gives an empty list here, and so a median of 0.
    const double first = median(figures.value(QStringLiteral("heif.first")));
    const double floor = median(figures.value(QStringLiteral("floor")));
    std::printf("\nHEIC %d x %d = %.1f MP (%lld bytes), %d fresh process(es); times in ms, medians\n", size.width(),
                size.height(), double(size.width()) * size.height() / 1e6, QFile(photo).size(), smoke ? 1 : runs);
    std::printf("  開く first click %9.2f (handler %.2f), floor %9.2f, ratio %.2f; repeat %9.2f\n", first,
                median(figures.value(QStringLiteral("heif.first.handler"))), floor, first / floor,
                median(figures.value(QStringLiteral("heif.repeat"))));
    std::printf("  floor: heif-convert to Y4M, its process start and libheif's loading included\n");
    return true;
}

} // namespace tessly::bench
