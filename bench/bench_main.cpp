// SPDX-License-Identifier: MIT
// What a user waits for, click by click, and what it could cost at best. Every session runs in a fresh
// process of its own (the first click there is the one a user meets), several times over; each click is
// set against its floor, measured in the same run by a second fresh process that makes the same clicks
// and measures each floor in the click's place: libjpeg-turbo decoding the same file for 開く, a memset of
// the bytes a step writes into a block allocated the same way for 決定 and 実行 (with the read of the rows
// 決定 samples), libjpeg-turbo encoding the same rows to memory for 保存. Beside them: the same clicks repeated in the
// same window, the peak memory of a session, and ImageMagick and djpeg + cjpeg doing the same job.
// `--smoke` runs every kind of session once on a small photo and fails when any click or floor does not
// do its job.

#include "Floors.h"
#include "HeifOpen.h"
#include "Photo.h"
#include "Session.h"

#include "processing/Parameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using tessly::bench::SessionRequest;

constexpr double kMiB = 1024.0 * 1024.0;

// Goals the figures are held against.
constexpr double kFirstClickOverFloor = 1.5;
constexpr double kRunOverMemset = 2.0;
constexpr double kWholeSizeConfirmMs = 1.0;
constexpr double kPeakOverDecoded = 1.4;
constexpr double kSessionOverImageMagick = 0.40;
constexpr double kSessionOverDjpegCjpeg = 1.2;

struct Samples {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    [[nodiscard]] bool empty() const { return values.empty(); }
    [[nodiscard]] double min() const { return *std::min_element(values.begin(), values.end()); }
    [[nodiscard]] double max() const { return *std::max_element(values.begin(), values.end()); }
    [[nodiscard]] double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// Figures by name ("first.open", "floor.save", …), gathered over the processes of one kind.
using Figures = QMap<QString, Samples>;

struct Kind {
    int percent;
    bool whole;
    [[nodiscard]] QString label() const { return QStringLiteral("%1%").arg(percent); }
};

// Runs `program` to its end; its wall time in milliseconds, or nothing when it failed (said on stderr).
std::optional<double> runProgram(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment, QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(-1);
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s\n", qPrintable(program), qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return milliseconds;
}

bool runChild(const QStringList& arguments, QMap<QString, double>& figures)
{
    QByteArray output;
    if (!runProgram(QCoreApplication::applicationFilePath(), arguments, QProcessEnvironment::systemEnvironment(),
                    &output))
        return false;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            figures[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    return true;
}

// A session in a fresh process, then its floors in another fresh process that goes through the same
// clicks and measures each floor in the click's place, so that both meet the system's memory alike.
bool runSessionProcesses(const QString& photo, const QString& folder, const Kind& kind, Figures& figures)
{
    const QString what = kind.whole ? QStringLiteral("whole") : QStringLiteral("confirm");
    QMap<QString, double> session;
    if (!runChild({QStringLiteral("--session"), photo, folder, QString::number(kind.percent), what}, session))
        return false;
    QMap<QString, double> floors;
    if (!runChild({QStringLiteral("--floors"), photo, folder, QString::number(kind.percent), what,
                   QString::number(session.value(QStringLiteral("working.width"))),
                   QString::number(session.value(QStringLiteral("working.height"))),
                   QString::number(session.value(QStringLiteral("run.copiedRows")))},
                  floors))
        return false;
    for (const QMap<QString, double>* part : {&session, &floors})
        for (auto it = part->begin(); it != part->end(); ++it)
            figures[it.key()].add(it.value());
    return true;
}

// Display width of a label: CJK characters take two columns.
int columns(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2e80 ? 2 : 1;
    return width;
}

QString padded(const QString& text, int width) { return text + QString(std::max(0, width - columns(text)), u' '); }

constexpr int kLabelWidth = 22;

void printHeader()
{
    std::printf("%s %8s %8s %8s %8s %9s %7s %9s   %s\n", qPrintable(padded(QStringLiteral("click"), kLabelWidth)),
                "min", "median", "max", "handler", "floor", "ratio", "repeat", "floor is");
}

// One click: its first runs, the median of its handler alone (without the repaint), its floor's median and
// the ratio of the medians of the click and its floor, its repeats' median.
std::optional<double> printClick(const QString& label, const Samples& first, const Samples& handler,
                                 const Samples& floor, const Samples& repeat, const char* floorIs)
{
    if (first.empty())
        return std::nullopt;
    std::printf("%s %8.2f %8.2f %8.2f %8.2f", qPrintable(padded(label, kLabelWidth)), first.min(), first.median(),
                first.max(), handler.empty() ? 0.0 : handler.median());
    std::optional<double> ratio;
    if (!floor.empty()) {
        ratio = first.median() / floor.median();
        std::printf(" %9.2f %7.2f", floor.median(), *ratio);
    } else {
        std::printf(" %9s %7s", "-", "-");
    }
    if (!repeat.empty())
        std::printf(" %9.2f", repeat.median());
    else
        std::printf(" %9s", "-");
    std::printf("   %s\n", floorIs);
    return ratio;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// The permissive resource policy ImageMagick gets here: Debian's caps its memory at 256 MiB and its area at
// 128 megapixels, which would push a 24-megapixel photo into a pixel cache on disk and refuse a larger one.
QString writeImageMagickPolicy(const QString& folder)
{
    QDir(folder).mkpath(QStringLiteral("magick"));
    QFile policy(folder + QStringLiteral("/magick/policy.xml"));
    if (!policy.open(QIODevice::WriteOnly))
        return {};
    policy.write("<policymap>\n"
                 "  <policy domain=\"resource\" name=\"memory\" value=\"16GiB\"/>\n"
                 "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
                 "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
                 "  <policy domain=\"resource\" name=\"width\" value=\"1MP\"/>\n"
                 "  <policy domain=\"resource\" name=\"height\" value=\"1MP\"/>\n"
                 "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                 "</policymap>\n");
    return folder + QStringLiteral("/magick");
}

QString findImageMagick()
{
    // Debian's own binary first: a `convert` earlier in PATH may be something else of that name.
    for (const char* name : {"magick", "convert-im6.q16", "convert"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// The same job done by the outside tools, as a user of them would run it; their medians by name.
struct Outside {
    Samples magick;
    Samples djpegCjpeg;
};

Outside outsideTools(const QString& photo, QSize size, int percent, const QString& folder, int runs)
{
    Outside outside;
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    const QString magick = findImageMagick();
    if (!magick.isEmpty()) {
        QProcessEnvironment environment = plain;
        environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), writeImageMagickPolicy(folder));
        const QSize working = percent == 100 ? size : size / 2;
        const QRect area = tessly::bench::mosaicRectangle(working);
        const QString crop
            = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.left()).arg(area.top());
        QStringList arguments = {photo};
        if (percent != 100)
            arguments << QStringLiteral("-sample") << QStringLiteral("50%");
        arguments << QStringLiteral("(") << QStringLiteral("+clone") << QStringLiteral("-crop") << crop
                  << QStringLiteral("+repage") << QStringLiteral("-sample")
                  << QStringLiteral("%1x%1!").arg(tessly::bench::kMosaicCells) << QStringLiteral("-sample")
                  << QStringLiteral("%1x%2!").arg(area.width()).arg(area.height()) << QStringLiteral(")")
                  << QStringLiteral("-geometry") << QStringLiteral("+%1+%2").arg(area.left()).arg(area.top())
                  << QStringLiteral("-composite") << QStringLiteral("-quality") << QStringLiteral("50")
                  << folder + QStringLiteral("/magick.jpg");
        for (int i = 0; i < runs; ++i)
            if (const std::optional<double> ms = runProgram(magick, arguments, environment))
                outside.magick.add(*ms);
        if (QImageReader(folder + QStringLiteral("/magick.jpg")).size() != working)
            outside.magick = {};
    }
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (!djpeg.isEmpty() && !cjpeg.isEmpty()) {
        // djpeg decodes the whole photo, as 開く must; cjpeg encodes a picture of the working size, made here
        // beforehand, as 保存 does.
        const QString decoded = folder + QStringLiteral("/djpeg.ppm");
        QString toEncode = decoded;
        if (percent != 100) {
            toEncode = folder + QStringLiteral("/working.ppm");
            QImageReader reader(photo);
            // No ceiling here: this is the bench's own copy of the photo, at its working size.
            reader.setAllocationLimit(0);
            reader.setScaledSize(size / 2);
            if (!reader.read().save(toEncode, "PPM")) {
                std::fprintf(stderr, "could not write the working-size picture for cjpeg\n");
                return outside;
            }
        }
        for (int i = 0; i < runs; ++i) {
            const std::optional<double> decode = runProgram(djpeg, {QStringLiteral("-outfile"), decoded, photo}, plain);
            const std::optional<double> encode
                = runProgram(cjpeg,
                             {QStringLiteral("-quality"), QStringLiteral("50"), QStringLiteral("-outfile"),
                              folder + QStringLiteral("/cjpeg.jpg"), toEncode},
                             plain);
            if (decode && encode)
                outside.djpegCjpeg.add(*decode + *encode);
        }
        QFile::remove(decoded);
        QFile::remove(toEncode);
    }
    return outside;
}

// The system's load average as it says it (Linux), so that a reader can tell a quiet run from a busy one.
QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> fields = load.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + " " + fields[1] + " " + fields[2])
                              : QStringLiteral("unknown");
}

bool benchPhoto(QSize size, int runs, bool smoke, const QString& folder)
{
    const QString photo = folder + QStringLiteral("/photo.jpg");
    // Made in a process of its own, so that the picture held while encoding stays out of every figure.
    if (!runProgram(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--make-photo"), QString::number(size.width()), QString::number(size.height()), photo},
            QProcessEnvironment::systemEnvironment())) {
        std::fprintf(stderr, "could not write the test photo\n");
        return false;
    }
    const QString startLoad = loadAverage();
    const double decodedMiB = double(size.width()) * size.height() * 4 / kMiB;
    // Whole sessions at 100 % and 50 % first (kinds 0 and 1 below); every other size to 決定 only.
    std::vector<Kind> kinds{{100, true}, {50, true}};
    for (const tessly::WorkingSize& working : tessly::kWorkingSizes)
        if (working.percent != 100 && working.percent != 50)
            kinds.push_back({working.percent, false});
    std::vector<Figures> figures(std::size(kinds));
    // Round by round, so that a slow moment of the machine spreads over every kind.
    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            if (!runSessionProcesses(photo, folder, kinds[k], figures[k]))
                return false;
        }
    }

    std::printf("\nphoto %d x %d = %.1f MP, %.1f MiB decoded; %d fresh process(es) of each kind; "
                "times in ms, each the first click in its process, from cold CPU caches; load average %s on %d "
                "cores at the start\n",
                size.width(), size.height(), double(size.width()) * size.height() / 1e6, decodedMiB, runs,
                qPrintable(startLoad), QThread::idealThreadCount());
    printHeader();

    // Every process opens and processes, so those two clicks are pooled over all of them.
    const auto pooled = [&](const char* name) {
        Samples all;
        for (const Figures& kind : figures)
            for (const double v : kind.value(QString::fromLatin1(name)).values)
                all.add(v);
        return all;
    };
    const auto of = [&](std::size_t k, const char* name) { return figures[k].value(QString::fromLatin1(name)); };
    bool allMet = true;
    std::vector<std::string> goals;
    const auto goal = [&](const std::string& what, bool met) {
        goals.push_back(what + ": " + verdict(met));
        allMet = allMet && met;
    };
    const auto clickGoal = [&](const QString& label, std::optional<double> ratio, double limit) {
        if (ratio)
            goal(label.toStdString() + " first run ≤ " + QString::number(limit).toStdString() + " × its floor ("
                     + QString::number(*ratio, 'f', 2).toStdString() + ")",
                 *ratio <= limit);
    };
    clickGoal(QStringLiteral("開く"),
              printClick(QStringLiteral("開く"), pooled("first.open"), pooled("first.open.handler"),
                         pooled("floor.open"), pooled("repeat.open"), "libjpeg-turbo decode, fresh block"),
              kFirstClickOverFloor);
    printClick(QStringLiteral("処理"), pooled("first.process"), pooled("first.process.handler"), {},
               pooled("repeat.process"), "nothing to move");
    // In the order of the size list.
    std::vector<std::size_t> confirmOrder;
    for (const tessly::WorkingSize& working : tessly::kWorkingSizes)
        for (std::size_t k = 0; k < kinds.size(); ++k)
            if (kinds[k].percent == working.percent)
                confirmOrder.push_back(k);
    for (const std::size_t k : confirmOrder) {
        const QString label = QStringLiteral("決定 ") + kinds[k].label();
        const bool whole = kinds[k].percent == 100;
        const std::optional<double> ratio = printClick(
            label, of(k, "first.confirm"), of(k, "first.confirm.handler"), whole ? Samples{} : of(k, "floor.confirm"),
            of(k, "repeat.confirm"),
            whole ? "shares, writes nothing" : "read of the rows it samples + memset of its pixels, fresh block");
        if (whole) {
            goal("決定 100% handler under 1 ms (median "
                     + QString::number(of(k, "first.confirm.handler").median(), 'f', 3).toStdString() + " ms)",
                 of(k, "first.confirm.handler").max() < kWholeSizeConfirmMs);
            goal("決定 100% with its repaint under 1 ms (median "
                     + QString::number(of(k, "first.confirm").median(), 'f', 3).toStdString() + " ms)",
                 of(k, "first.confirm").max() < kWholeSizeConfirmMs);
        } else {
            clickGoal(label, ratio, kFirstClickOverFloor);
            const Samples write = of(k, "floor.confirm.write");
            if (!write.empty())
                std::printf("%s%36s %9.2f %7.2f %9s   memset of its pixels alone\n",
                            qPrintable(padded({}, kLabelWidth)), "", write.median(),
                            of(k, "first.confirm").median() / write.median(), "");
        }
    }
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        const QString label = QStringLiteral("実行 50x50 at ") + kinds[k].label();
        const Samples rows = of(k, "run.copiedRows");
        const std::string floorIs = kinds[k].percent == 100
                                        ? "memset of the " + std::to_string(int(rows.empty() ? 0 : rows.median()))
                                              + " rows it copies, fresh block"
                                        : "memset of the cells' pixels, resident block";
        const std::optional<double> ratio = printClick(label, of(k, "first.run"), of(k, "first.run.handler"),
                                                       of(k, "floor.run"), of(k, "repeat.run"), floorIs.c_str());
        clickGoal(label, ratio, kinds[k].percent == 100 ? kRunOverMemset : kFirstClickOverFloor);
    }
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        const QString label = QStringLiteral("保存 at ") + kinds[k].label();
        clickGoal(label,
                  printClick(label, of(k, "first.save"), of(k, "first.save.handler"), of(k, "floor.save"),
                             of(k, "repeat.save"), "libjpeg-turbo encode to memory, quality 50"),
                  kFirstClickOverFloor);
    }

    std::printf("\nmemory, MiB (min / median / max over the processes; the bench's %.0f MiB cache-evicting buffer "
                "taken out)\n",
                double(tessly::bench::kEvictionBytes) / kMiB);
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const Samples baseline = figures[k].value(QStringLiteral("memory.baseline"));
        const Samples peak = figures[k].value(QStringLiteral("memory.peak"));
        if (baseline.empty() || peak.empty())
            continue;
        const double evict = double(tessly::bench::kEvictionBytes);
        const double base = (baseline.median() - evict) / kMiB;
        const double above = (peak.median() - baseline.median()) / kMiB;
        std::printf("  session at %-4s%s baseline %7.1f  peak %7.1f / %7.1f / %7.1f  peak less baseline %7.1f = "
                    "%.3f x decoded\n",
                    qPrintable(kinds[k].label()), kinds[k].whole ? " (whole)       " : " (to 決定 only)", base,
                    (peak.min() - evict) / kMiB, (peak.median() - evict) / kMiB, (peak.max() - evict) / kMiB, above,
                    above / decodedMiB);
        if (kinds[k].percent == 100)
            goal("session at 100% peak ≤ 1.4 × decoded + baseline ("
                     + QString::number(above / decodedMiB, 'f', 3).toStdString() + " ×)",
                 above <= kPeakOverDecoded * decodedMiB);
    }

    // The whole session, the sum of its clicks in each process, beside the outside tools doing the same job.
    std::printf("\nwhole session (開く + 処理 + 決定 + 実行 + 保存), ms, min / median / max\n");
    for (const int k : {0, 1}) {
        const Figures& kind = figures[std::size_t(k)];
        Samples total;
        const std::size_t count = kind.value(QStringLiteral("first.open")).values.size();
        for (std::size_t i = 0; i < count; ++i) {
            double sum = 0;
            for (const char* click : {"first.open", "first.process", "first.confirm", "first.run", "first.save"})
                sum += kind.value(QString::fromLatin1(click)).values.at(i);
            total.add(sum);
        }
        std::printf("  Tessly at %-4s          %9.1f / %9.1f / %9.1f\n", qPrintable(kinds[k].label()), total.min(),
                    total.median(), total.max());
        if (smoke)
            continue;
        const Outside outside = outsideTools(photo, size, kinds[k].percent, folder, runs);
        const auto beside = [&](const char* name, const Samples& tool, double limit) {
            if (tool.empty()) {
                std::printf("  %-22s failed or not installed (scripts/setup.sh --bench installs it)\n", name);
                return;
            }
            const double ratio = total.median() / tool.median();
            std::printf("  %-22s %9.1f / %9.1f / %9.1f   Tessly / it = %.2f\n", name, tool.min(), tool.median(),
                        tool.max(), ratio);
            goal(std::string("session at ") + kinds[k].label().toStdString() + " ≤ "
                     + QString::number(limit).toStdString() + " × " + name + " ("
                     + QString::number(ratio, 'f', 2).toStdString() + ")",
                 ratio <= limit);
        };
        beside("ImageMagick", outside.magick, kSessionOverImageMagick);
        beside("djpeg + cjpeg", outside.djpegCjpeg, kSessionOverDjpegCjpeg);
    }
    if (!smoke) {
        std::printf("  (ImageMagick on %d threads with its memory limits lifted; the outside tools' times include "
                    "starting their processes)\n",
                    QThread::idealThreadCount());
    }
    std::printf("\nload average at the end %s\n", qPrintable(loadAverage()));
    // The goals are for photos, not for the short run's small picture, whose clicks are mostly fixed costs.
    if (smoke)
        return true;
    std::printf("goals at %d x %d:\n", size.width(), size.height());
    for (const std::string& line : goals)
        std::printf("  %s\n", line.c_str());
    std::printf("  %s\n", allMet ? "all met" : "not all met");
    return true;
}

QSize parseSize(const char* text)
{
    int width = 0;
    int height = 0;
    if (std::sscanf(text, "%dx%d", &width, &height) != 2 || width < 1 || height < 1)
        return {};
    return {width, height};
}

} // namespace

int main(int argc, char** argv)
{
    const bool session = argc == 6 && std::strcmp(argv[1], "--session") == 0;
    const bool floors = argc == 9 && std::strcmp(argv[1], "--floors") == 0;
    if (session || floors) {
        SessionRequest request;
        request.photo = QString::fromLocal8Bit(argv[2]);
        request.folder = QString::fromLocal8Bit(argv[3]);
        request.percent = std::atoi(argv[4]);
        request.whole = std::strcmp(argv[5], "whole") == 0;
        request.floors = floors;
        if (floors) {
            request.working = QSize(std::atoi(argv[6]), std::atoi(argv[7]));
            request.copiedRows = std::atoi(argv[8]);
        }
        return tessly::bench::runSession(request, argc, argv);
    }
    if (argc == 5 && std::strcmp(argv[1], "--heif-open") == 0)
        return tessly::bench::runHeifOpen(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argc,
                                          argv);
    if (argc == 5 && std::strcmp(argv[1], "--make-photo") == 0)
        return tessly::bench::writePhoto(QString::fromLocal8Bit(argv[4]), std::atoi(argv[2]), std::atoi(argv[3])) ? 0
                                                                                                                  : 1;

    QCoreApplication app(argc, argv);
    bool smoke = false;
    int runs = 7;
    std::vector<QSize> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--photo") == 0 && i + 1 < argc && parseSize(argv[i + 1]).isValid()) {
            sizes.push_back(parseSize(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--smoke] [--runs N] [--photo WIDTHxHEIGHT]...\n", argv[0]);
            return 2;
        }
    }
    if (smoke) {
        runs = 1;
        if (sizes.empty())
            sizes = {QSize(600, 400)};
    } else if (sizes.empty()) {
        sizes = {QSize(6000, 4000), QSize(16320, 12240)};
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (const QSize size : sizes)
        if (!benchPhoto(size, runs, smoke, folder.path()))
            return 1;
    return tessly::bench::benchHeifOpen(folder.path(), runs, smoke) ? 0 : 1;
}
