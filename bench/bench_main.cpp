// SPDX-License-Identifier: MIT
// What a user waits for, click by click, and what it could cost at best. Every session runs in a fresh
// process of its own (the first click there is the one a user meets), several times over; each click is
// set against its floor, measured in the same run by a second fresh process that makes the same clicks
// and measures each floor in the click's place: libjpeg-turbo decoding the same file for 開く, the sampled
// pixels read and written into a fresh block in one loop for 決定, a memset of the bytes 実行 writes into a
// block allocated the same way, libjpeg-turbo encoding the same rows to memory for 保存. Beside them: the
// same clicks repeated in the same window, the peak memory of a session, and whole processes: the shipped
// program's start-up beside a bare Qt window's, and its whole scripted session beside ImageMagick and
// djpeg + cjpeg doing the same job, run by run. `--smoke` runs every kind of session once on a small photo
// and fails when any click, floor or probed program does not do its job.

#include "ColourOpen.h"
#include "Floors.h"
#include "HeifOpen.h"
#if !defined(Q_OS_WIN)
#include "OpenApart.h"
#endif
#include "Photo.h"
#include "Programs.h"
#include "Session.h"
#include "WholeProcess.h"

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
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using tessly::bench::runProgram;
using tessly::bench::SessionRequest;

constexpr double kMiB = 1024.0 * 1024.0;

// Goals the figures are held against.
constexpr double kFirstClickOverFloor = 1.5;
constexpr double kRunOverMemset = 2.0;
constexpr double kWholeSizeConfirmMs = 1.0;
constexpr double kPeakOverDecoded = 1.3;
constexpr double kSessionOverImageMagick = 0.40;
constexpr double kSessionOverDjpegCjpeg = 1.2;
constexpr double kStartUpOverBareWindow = 1.25;
constexpr double kBaselineOverBareWindowMiB = 6.0;
constexpr double kLargestOverSmallestPerMegapixel = 1.3;
// The first Ctrl+F shows its mark within a second on photos of up to 24 megapixels.
constexpr double kFirstFindMs = 1000.0;
constexpr double kFindGoalMegapixels = 24.0;

struct Samples {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    [[nodiscard]] bool empty() const { return values.empty(); }
    [[nodiscard]] std::size_t size() const { return values.size(); }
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

// Run i of `a` over run i of `b`: the spread of a ratio whose two sides were measured side by side.
Samples pairedRatios(const Samples& a, const Samples& b)
{
    Samples ratios;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b.values[i] > 0)
            ratios.add(a.values[i] / b.values[i]);
    return ratios;
}

std::string fixed(double value, int decimals = 2) { return QString::number(value, 'f', decimals).toStdString(); }

std::string spread(const Samples& ratios)
{
    if (ratios.empty())
        return {};
    return " (run by run " + fixed(ratios.min()) + " / " + fixed(ratios.median()) + " / " + fixed(ratios.max()) + ")";
}

// Every goal of a run, each with its figure, its spread and "met" or "NOT MET", printed at the end.
class Goals {
public:
    void add(const std::string& what, const std::string& figure, bool met)
    {
        lines_.push_back(what + ": " + figure + ": " + (met ? "met" : "NOT MET"));
        allMet_ = allMet_ && met;
    }
    /// A ratio of medians held against its limit, with the run-by-run ratios beside it.
    void ratio(const std::string& what, double limit, double figure, const Samples& pairs)
    {
        add(what + " ≤ " + fixed(limit) + " ×", fixed(figure) + spread(pairs), figure <= limit);
    }
    void print(const std::string& title) const
    {
        if (lines_.empty())
            return;
        std::printf("goals %s:\n", title.c_str());
        for (const std::string& line : lines_)
            std::printf("  %s\n", line.c_str());
        std::printf("  %s\n", allMet_ ? "all met" : "not all met");
    }

private:
    std::vector<std::string> lines_;
    bool allMet_ = true;
};

// Figures by name ("first.open", "floor.save", …), gathered over the processes of one kind.
using Figures = QMap<QString, Samples>;

struct Kind {
    int percent;
    bool whole;
    bool find = false; ///< to 決定 and then Ctrl+F, in a session of its own so that the others stay as they were
    [[nodiscard]] QString label() const { return QStringLiteral("%1%").arg(percent); }
};

// Whole sessions at 100 % and 50 % first (kinds 0 and 1 below); every other working size to 決定 only.
const std::vector<Kind>& sessionKinds()
{
    static const std::vector<Kind> kinds = [] {
        std::vector<Kind> all{{100, true}, {50, true}};
        for (const tessly::WorkingSize& working : tessly::kWorkingSizes)
            if (working.percent != 100 && working.percent != 50)
                all.push_back({working.percent, false});
        all.push_back({100, false, true});
        return all;
    }();
    return kinds;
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
    const QString what = kind.find    ? QStringLiteral("find")
                         : kind.whole ? QStringLiteral("whole")
                                      : QStringLiteral("confirm");
    QMap<QString, double> session;
    if (!runChild({QStringLiteral("--session"), photo, folder, QString::number(kind.percent), what}, session))
        return false;
    QMap<QString, double> floors;
    if (!runChild({QStringLiteral("--floors"), photo, folder, QString::number(kind.percent), what,
                   QString::number(session.value(QStringLiteral("working.width"))),
                   QString::number(session.value(QStringLiteral("working.height"))),
                   QString::number(qint64(session.value(QStringLiteral("run.copiedPixels"))))},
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

// ---- Start-up: the shipped program beside a bare Qt window, whole processes ----------------------------

// Exec to the first frame of Tessly and of the bare window, alternately, run by run, and the memory each
// holds then. Goals need at least one run of each.
bool benchStartUp(int runs, bool smoke, const QString& folder, Goals& goals)
{
    if (!tessly::bench::canProbeWholePrograms()) {
        std::printf("\nstart-up: whole programs cannot be probed on this system\n");
        return true;
    }
    const QString startLoad = loadAverage();
    Samples tessly;
    Samples bare;
    Samples tesslyResident;
    Samples bareResident;
    for (int round = 0; round < runs; ++round) {
        // Each goes first every other round, so that neither always meets the other's leftovers.
        for (int turn = 0; turn < 2; ++turn) {
            const bool tesslyTurn = (round + turn) % 2 == 0;
            const std::optional<tessly::bench::ProbedRun> run = tessly::bench::startUp(
                tesslyTurn ? tessly::bench::tesslyProgram() : tessly::bench::bareWindowProgram(), folder);
            if (!run || run->residentBytes <= 0)
                return false;
            (tesslyTurn ? tessly : bare).add(run->milliseconds);
            (tesslyTurn ? tesslyResident : bareResident).add(run->residentBytes / kMiB);
        }
    }
    std::printf("\nstart-up, from exec to the window's first frame on the offscreen platform, ms, and resident "
                "memory then, MiB (min / median / max of %d runs, paired run by run; load average %s at the "
                "start, %s at the end)\n",
                runs, qPrintable(startLoad), qPrintable(loadAverage()));
    std::printf("  Tessly            %7.1f / %7.1f / %7.1f ms   %6.1f / %6.1f / %6.1f MiB\n", tessly.min(),
                tessly.median(), tessly.max(), tesslyResident.min(), tesslyResident.median(), tesslyResident.max());
    std::printf("  bare Qt window    %7.1f / %7.1f / %7.1f ms   %6.1f / %6.1f / %6.1f MiB   (one window, one label)\n",
                bare.min(), bare.median(), bare.max(), bareResident.min(), bareResident.median(), bareResident.max());
    if (smoke)
        return true;
    goals.ratio("start-up, exec to first frame, Tessly over a bare Qt window", kStartUpOverBareWindow,
                tessly.median() / bare.median(), pairedRatios(tessly, bare));
    Samples differences;
    for (std::size_t i = 0; i < std::min(tesslyResident.size(), bareResident.size()); ++i)
        differences.add(tesslyResident.values[i] - bareResident.values[i]);
    const double above = tesslyResident.median() - bareResident.median();
    goals.add("baseline resident memory ≤ a bare Qt window's + " + fixed(kBaselineOverBareWindowMiB, 0) + " MiB",
              "+" + fixed(above, 1) + " MiB (run by run " + fixed(differences.min(), 1) + " / "
                  + fixed(differences.median(), 1) + " / " + fixed(differences.max(), 1) + ")",
              above <= kBaselineOverBareWindowMiB);
    return true;
}

// ---- One photo: its sessions, clicks, memory and whole sessions ------------------------------------------

// Made in a process of its own, so that the picture held while encoding stays out of every figure.
std::optional<QString> makePhoto(QSize size, const QString& folder)
{
    const QString photo = folder + QStringLiteral("/photo.jpg");
    if (!runProgram(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--make-photo"), QString::number(size.width()), QString::number(size.height()), photo},
            QProcessEnvironment::systemEnvironment())) {
        std::fprintf(stderr, "could not write the test photo\n");
        return std::nullopt;
    }
    return photo;
}

// The first 開く of a photo in fresh processes, through the decoder process and in the window's own process
// as before the decoders, alternately, run by run; and the memory each process holds at its peak.
bool benchOpenApart(const QString& photo, QSize size, int runs, bool smoke, Goals& goals)
{
#if defined(Q_OS_WIN)
    (void)photo;
    (void)size;
    (void)runs;
    (void)smoke;
    (void)goals;
    return true;
#else
    Samples apart;
    Samples here;
    Samples apartPeak;
    Samples herePeak;
    Samples decoderResident;
    Samples apartTouch;
    Samples hereTouch;
    for (int round = 0; round < runs; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool apartTurn = (round + turn) % 2 == 0;
            QMap<QString, double> figures;
            if (!runChild({QStringLiteral("--open-apart"), photo,
                           apartTurn ? QStringLiteral("apart") : QStringLiteral("here")},
                          figures))
                return false;
            (apartTurn ? apart : here).add(figures.value(QStringLiteral("open")));
            (apartTurn ? apartTouch : hereTouch).add(figures.value(QStringLiteral("touch")));
            (apartTurn ? apartPeak : herePeak)
                .add((figures.value(QStringLiteral("memory.peak")) - figures.value(QStringLiteral("memory.baseline")))
                     / kMiB);
            if (apartTurn)
                decoderResident.add(figures.value(QStringLiteral("decoder.resident")) / kMiB);
        }
    }
    std::printf(
        "\n開く of %dx%d, first read in a fresh process, ms, and the process's peak above its baseline, MiB "
        "once every page is read; then the time that read took, ms (min / median / max of %d runs, paired run by "
        "run)\n",
        size.width(), size.height(), runs);
    std::printf("  in a decoder process  %7.1f / %7.1f / %7.1f ms   %6.1f / %6.1f / %6.1f MiB   %5.1f ms   (the "
                "waiting decoder holds %.1f MiB resident)\n",
                apart.min(), apart.median(), apart.max(), apartPeak.min(), apartPeak.median(), apartPeak.max(),
                apartTouch.median(), decoderResident.median());
    std::printf("  in the window's own   %7.1f / %7.1f / %7.1f ms   %6.1f / %6.1f / %6.1f MiB   %5.1f ms\n", here.min(),
                here.median(), here.max(), herePeak.min(), herePeak.median(), herePeak.max(), hereTouch.median());
    if (smoke)
        return true;
    const double limit = 1.05 * here.median() + 10;
    goals.add("開く through the decoder ≤ 1.05 × in the window's own process + 10 ms",
              fixed(apart.median(), 1) + " ms against " + fixed(limit, 1) + " ms", apart.median() <= limit);
    goals.add("peak memory through the decoder ≤ in the window's own process",
              fixed(apartPeak.median(), 1) + " MiB against " + fixed(herePeak.median(), 1) + " MiB",
              apartPeak.median() <= herePeak.median() + 0.5);
    return true;
#endif
}

// Every kind of session, round by round, so that a slow moment of the machine spreads over every kind.
std::optional<std::vector<Figures>> measureSessions(const QString& photo, const QString& folder, int runs)
{
    std::vector<Figures> figures(sessionKinds().size());
    for (int round = 0; round < runs; ++round)
        for (std::size_t k = 0; k < sessionKinds().size(); ++k)
            if (!runSessionProcesses(photo, folder, sessionKinds()[k], figures[k]))
                return std::nullopt;
    return figures;
}

// The medians of each click's first run, by label, for the comparison of sizes.
using ClickMedians = std::map<std::string, double>;

// The table of clicks, each against its floor; the goals of each click.
ClickMedians printClicks(const std::vector<Figures>& figures, QSize photo, Goals& goals)
{
    printHeader();
    ClickMedians medians;
    // Every process opens and processes, so those two clicks are pooled over all of them.
    const auto pooled = [&](const char* name) {
        Samples all;
        for (const Figures& kind : figures)
            for (const double v : kind.value(QString::fromLatin1(name)).values)
                all.add(v);
        return all;
    };
    const auto of = [&](std::size_t k, const char* name) { return figures[k].value(QString::fromLatin1(name)); };
    // A click's first runs over its floor's, run by run, the two processes of a round being a pair.
    const auto clickGoal = [&](const QString& label, const Samples& first, const Samples& floor,
                               std::optional<double> ratio, double limit) {
        if (!first.empty())
            medians[label.toStdString()] = first.median();
        if (ratio)
            goals.ratio(label.toStdString() + " first click over its floor", limit, *ratio, pairedRatios(first, floor));
    };
    clickGoal(QStringLiteral("開く"), pooled("first.open"), pooled("floor.open"),
              printClick(QStringLiteral("開く"), pooled("first.open"), pooled("first.open.handler"),
                         pooled("floor.open"), pooled("repeat.open"), "libjpeg-turbo decode, fresh block"),
              kFirstClickOverFloor);
    printClick(QStringLiteral("処理"), pooled("first.process"), pooled("first.process.handler"), {},
               pooled("repeat.process"), "nothing to move");
    // In the order of the size list.
    std::vector<std::size_t> confirmOrder;
    for (const tessly::WorkingSize& working : tessly::kWorkingSizes)
        for (std::size_t k = 0; k < sessionKinds().size(); ++k)
            if (sessionKinds()[k].percent == working.percent && !sessionKinds()[k].find)
                confirmOrder.push_back(k);
    for (const std::size_t k : confirmOrder) {
        const QString label = QStringLiteral("決定 ") + sessionKinds()[k].label();
        const bool whole = sessionKinds()[k].percent == 100;
        const std::optional<double> ratio
            = printClick(label, of(k, "first.confirm"), of(k, "first.confirm.handler"),
                         whole ? Samples{} : of(k, "floor.confirm"), of(k, "repeat.confirm"),
                         whole ? "shares, writes nothing" : "sampled pixels read and written in one loop, fresh block");
        if (whole) {
            goals.add("決定 100% handler under 1 ms", fixed(of(k, "first.confirm.handler").max(), 3) + " ms at most",
                      of(k, "first.confirm.handler").max() < kWholeSizeConfirmMs);
            goals.add("決定 100% with its repaint under 1 ms", fixed(of(k, "first.confirm").max(), 3) + " ms at most",
                      of(k, "first.confirm").max() < kWholeSizeConfirmMs);
        } else {
            clickGoal(label, of(k, "first.confirm"), of(k, "floor.confirm"), ratio, kFirstClickOverFloor);
        }
    }
    {
        const std::size_t k = sessionKinds().size() - 1;
        const QString label = QStringLiteral("Ctrl+F at ") + sessionKinds()[k].label();
        const Samples first = of(k, "first.find");
        printClick(label, first, of(k, "first.find.handler"), of(k, "floor.find"), of(k, "repeat.find"),
                   "dlib's detector alone, built, on the same grey copies, upright and tilted");
        printClick(QStringLiteral("the next Ctrl+F at ") + sessionKinds()[k].label(), of(k, "first.findNext"),
                   of(k, "first.findNext.handler"), {}, of(k, "repeat.findNext"), "searches no more");
        if (!first.empty()) {
            medians[label.toStdString()] = first.median();
            // The first press also opens the module and builds the detector; the search uses two threads
            // at most, as on a machine of two cores.
            if (double(photo.width()) * photo.height() <= kFindGoalMegapixels * 1e6)
                goals.add(label.toStdString() + " first press within 1 s", fixed(first.median(), 0) + " ms (median)",
                          first.median() <= kFirstFindMs);
        }
    }
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        const QString label = QStringLiteral("実行 50x50 at ") + sessionKinds()[k].label();
        const Samples pixels = of(k, "run.copiedPixels");
        const std::string floorIs = sessionKinds()[k].percent == 100
                                        ? "memset of the "
                                              + std::to_string(qint64(pixels.empty() ? 0 : pixels.median()))
                                              + " pixels it copies, fresh block"
                                        : "memset of the cells' pixels, resident block";
        clickGoal(label, of(k, "first.run"), of(k, "floor.run"),
                  printClick(label, of(k, "first.run"), of(k, "first.run.handler"), of(k, "floor.run"),
                             of(k, "repeat.run"), floorIs.c_str()),
                  sessionKinds()[k].percent == 100 ? kRunOverMemset : kFirstClickOverFloor);
    }
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        const QString label = QStringLiteral("保存 at ") + sessionKinds()[k].label();
        clickGoal(label, of(k, "first.save"), of(k, "floor.save"),
                  printClick(label, of(k, "first.save"), of(k, "first.save.handler"), of(k, "floor.save"),
                             of(k, "repeat.save"), "libjpeg-turbo encode to memory, quality 50"),
                  kFirstClickOverFloor);
    }
    return medians;
}

// The peak of each kind of session less its baseline, over the decoded picture.
void printMemory(const std::vector<Figures>& figures, double decodedMiB, Goals& goals)
{
    std::printf("\nmemory, MiB (min / median / max over the processes; the bench's %.0f MiB cache-evicting buffer "
                "taken out)\n",
                double(tessly::bench::kEvictionBytes) / kMiB);
    for (std::size_t k = 0; k < sessionKinds().size(); ++k) {
        const Samples baseline = figures[k].value(QStringLiteral("memory.baseline"));
        const Samples peak = figures[k].value(QStringLiteral("memory.peak"));
        if (baseline.empty() || peak.empty())
            continue;
        const double evict = double(tessly::bench::kEvictionBytes);
        const double base = (baseline.median() - evict) / kMiB;
        const double above = (peak.median() - baseline.median()) / kMiB;
        std::printf("  session at %-4s%s baseline %7.1f  peak %7.1f / %7.1f / %7.1f  peak less baseline %7.1f = "
                    "%.3f x decoded\n",
                    qPrintable(sessionKinds()[k].label()),
                    sessionKinds()[k].whole  ? " (whole)       "
                    : sessionKinds()[k].find ? " (to Ctrl+F)   "
                                             : " (to 決定 only)",
                    base, (peak.min() - evict) / kMiB, (peak.median() - evict) / kMiB, (peak.max() - evict) / kMiB,
                    above, above / decodedMiB);
        if (sessionKinds()[k].whole) {
            Samples overDecoded;
            for (std::size_t i = 0; i < std::min(peak.size(), baseline.size()); ++i)
                overDecoded.add((peak.values[i] - baseline.values[i]) / kMiB / decodedMiB);
            goals.ratio("session at " + sessionKinds()[k].label().toStdString()
                            + ", peak less baseline over the decoded picture",
                        kPeakOverDecoded, above / decodedMiB, overDecoded);
        }
    }
}

// The job of a whole session as the outside tools do it, each a whole process as a user of them runs it.
struct OutsideJob {
    QString magick;
    QStringList magickArguments;
    QProcessEnvironment magickEnvironment;
    QString djpeg;
    QString cjpeg;
    QString toEncode; ///< a picture of the working size, made beforehand, for cjpeg
};

OutsideJob outsideJob(const QString& photo, QSize size, int percent, const QString& folder)
{
    OutsideJob job;
    job.magick = findImageMagick();
    if (!job.magick.isEmpty()) {
        job.magickEnvironment = QProcessEnvironment::systemEnvironment();
        job.magickEnvironment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), writeImageMagickPolicy(folder));
        const QSize working = percent == 100 ? size : size / 2;
        const QRect area = tessly::bench::mosaicRectangle(working);
        const QString crop
            = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.left()).arg(area.top());
        QStringList& arguments = job.magickArguments;
        arguments = {photo};
        if (percent != 100)
            arguments << QStringLiteral("-sample") << QStringLiteral("50%");
        arguments << QStringLiteral("(") << QStringLiteral("+clone") << QStringLiteral("-crop") << crop
                  << QStringLiteral("+repage") << QStringLiteral("-sample")
                  << QStringLiteral("%1x%1!").arg(tessly::bench::kMosaicCells) << QStringLiteral("-sample")
                  << QStringLiteral("%1x%2!").arg(area.width()).arg(area.height()) << QStringLiteral(")")
                  << QStringLiteral("-geometry") << QStringLiteral("+%1+%2").arg(area.left()).arg(area.top())
                  << QStringLiteral("-composite") << QStringLiteral("-quality") << QString::number(tessly::kSaveQuality)
                  << folder + QStringLiteral("/magick.jpg");
    }
    job.djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    job.cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (!job.djpeg.isEmpty() && !job.cjpeg.isEmpty()) {
        // djpeg decodes the whole photo, as 開く must, to nowhere; cjpeg encodes a picture of the working size,
        // made here beforehand, as 保存 does.
        job.toEncode = folder + QStringLiteral("/working.ppm");
        QImageReader reader(photo);
        // No ceiling here: this is the bench's own copy of the photo, at its working size.
        reader.setAllocationLimit(0);
        if (percent != 100)
            reader.setScaledSize(size / 2);
        if (!reader.read().save(job.toEncode, "PPM")) {
            std::fprintf(stderr, "could not write the working-size picture for cjpeg\n");
            job.djpeg.clear();
        }
    }
    return job;
}

// Tessly's whole session from exec to exit, ImageMagick's and djpeg + cjpeg's, in turn, run by run.
struct WholeSessions {
    Samples tessly;
    Samples tesslyStart; ///< the part to the first frame
    Samples tesslyExit;  ///< the part from the last click's end to the process's end
    Samples tesslyPeakMiB;
    Samples magick;
    Samples djpegCjpeg;
};

std::optional<WholeSessions> measureWholeSessions(const QString& photo, QSize size, int percent, const QString& folder,
                                                  int runs, bool smoke)
{
    WholeSessions sessions;
    const OutsideJob job = smoke ? OutsideJob{} : outsideJob(photo, size, percent, folder);
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    bool magickWorks = !job.magick.isEmpty();
    for (int round = 0; round < runs; ++round) {
        const std::optional<tessly::bench::ProbedRun> run = tessly::bench::scriptedSession(
            tessly::bench::tesslyProgram(), folder, percent, photo, folder + QStringLiteral("/whole.jpg"));
        if (!run)
            return std::nullopt;
        const QSize saved = QImageReader(folder + QStringLiteral("/whole.jpg")).size();
        if (saved.width() < size.width() * percent / 100 - 8 || saved.width() > size.width() * percent / 100) {
            std::fprintf(stderr, "the scripted session saved a picture of %d x %d\n", saved.width(), saved.height());
            return std::nullopt;
        }
        sessions.tessly.add(run->milliseconds);
        sessions.tesslyStart.add(run->startMilliseconds);
        sessions.tesslyExit.add(run->exitMilliseconds);
        sessions.tesslyPeakMiB.add(run->peakBytes / kMiB);
        if (magickWorks) {
            const std::optional<double> ms = runProgram(job.magick, job.magickArguments, job.magickEnvironment);
            magickWorks = ms.has_value();
            if (ms)
                sessions.magick.add(*ms);
        }
        if (!job.djpeg.isEmpty()) {
            const std::optional<double> decode
                = runProgram(job.djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), photo}, plain);
            const std::optional<double> encode
                = runProgram(job.cjpeg,
                             {QStringLiteral("-quality"), QString::number(tessly::kSaveQuality),
                              QStringLiteral("-outfile"), folder + QStringLiteral("/cjpeg.jpg"), job.toEncode},
                             plain);
            if (decode && encode)
                sessions.djpegCjpeg.add(*decode + *encode);
        }
    }
    if (!magickWorks || sessions.magick.size() != sessions.tessly.size())
        sessions.magick = {};
    if (!job.toEncode.isEmpty())
        QFile::remove(job.toEncode);
    return sessions;
}

bool printWholeSessions(const QString& photo, QSize size, const QString& folder, int runs, bool smoke,
                        const std::vector<Figures>& figures, Goals& goals)
{
    std::printf("\nwhole session (開く + 処理 + 決定 + a drag + 実行 + 保存), ms, min / median / max\n");
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        const Figures& kind = figures[k];
        Samples clicks;
        const std::size_t count = kind.value(QStringLiteral("first.open")).values.size();
        for (std::size_t i = 0; i < count; ++i) {
            double sum = 0;
            for (const char* click : {"first.open", "first.process", "first.confirm", "first.run", "first.save"})
                sum += kind.value(QString::fromLatin1(click)).values.at(i);
            clicks.add(sum);
        }
        const std::string at = sessionKinds()[k].label().toStdString();
        std::printf(
            "  at %-4s Tessly's clicks added up   %9.1f / %9.1f / %9.1f   (in the bench's window, no start-up)\n",
            at.c_str(), clicks.min(), clicks.median(), clicks.max());
        if (!tessly::bench::canProbeWholePrograms())
            continue;
        const std::optional<WholeSessions> whole
            = measureWholeSessions(photo, size, sessionKinds()[k].percent, folder, runs, smoke);
        if (!whole)
            return false;
        std::printf("          Tessly, exec to exit         %9.1f / %9.1f / %9.1f   peak %.1f MiB; of it, median "
                    "%.1f to the first frame and %.1f from the last click to the end\n",
                    whole->tessly.min(), whole->tessly.median(), whole->tessly.max(), whole->tesslyPeakMiB.median(),
                    whole->tesslyStart.median(), whole->tesslyExit.median());
        if (smoke)
            continue;
        const auto beside = [&](const char* name, const Samples& tool, double limit) {
            if (tool.empty()) {
                std::printf("          %-28s failed or not installed (scripts/setup.sh --bench installs it)\n", name);
                return;
            }
            const double ratio = whole->tessly.median() / tool.median();
            std::printf("          %-28s %9.1f / %9.1f / %9.1f   Tessly / it = %.2f%s\n", name, tool.min(),
                        tool.median(), tool.max(), ratio, spread(pairedRatios(whole->tessly, tool)).c_str());
            goals.ratio("whole session at " + at + " as whole processes, Tessly over " + name, limit, ratio,
                        pairedRatios(whole->tessly, tool));
        };
        beside("ImageMagick convert", whole->magick, kSessionOverImageMagick);
        beside("djpeg + cjpeg", whole->djpegCjpeg, kSessionOverDjpegCjpeg);
    }
    if (!smoke)
        std::printf("  (every one a whole process, run in turn; ImageMagick on %d threads with its memory limits "
                    "lifted, Tessly on one)\n",
                    QThread::idealThreadCount());
    return true;
}

struct PhotoResult {
    QSize size;
    ClickMedians medians;
};

std::optional<PhotoResult> benchPhoto(QSize size, int runs, bool smoke, const QString& folder)
{
    const std::optional<QString> photo = makePhoto(size, folder);
    if (!photo)
        return std::nullopt;
    const QString startLoad = loadAverage();
    const std::optional<std::vector<Figures>> figures = measureSessions(*photo, folder, runs);
    if (!figures)
        return std::nullopt;
    const double decodedMiB = double(size.width()) * size.height() * 4 / kMiB;
    std::printf("\nphoto %d x %d = %.1f MP, %.1f MiB decoded; %d fresh process(es) of each kind; "
                "times in ms, each the first click in its process, from cold CPU caches; load average %s on %d "
                "cores at the start\n",
                size.width(), size.height(), double(size.width()) * size.height() / 1e6, decodedMiB, runs,
                qPrintable(startLoad), QThread::idealThreadCount());
    Goals goals;
    PhotoResult result{size, printClicks(*figures, size, goals)};
    printMemory(*figures, decodedMiB, goals);
    if (!printWholeSessions(*photo, size, folder, runs, smoke, *figures, goals))
        return std::nullopt;
    if (!benchOpenApart(*photo, size, 3 * runs, smoke, goals))
        return std::nullopt;
    std::printf("\nload average at the end %s\n", qPrintable(loadAverage()));
    // The goals are for photos, not for the short run's small picture, whose clicks are mostly fixed costs.
    if (!smoke)
        goals.print("at " + std::to_string(size.width()) + " x " + std::to_string(size.height()));
    return result;
}

// Each click's time per megapixel on the largest photo against the smallest: the same cost per pixel at
// every size.
void printScaling(const std::vector<PhotoResult>& results, Goals& goals)
{
    const auto megapixels = [](QSize size) { return double(size.width()) * size.height() / 1e6; };
    const auto bySize
        = [&](const PhotoResult& a, const PhotoResult& b) { return megapixels(a.size) < megapixels(b.size); };
    const PhotoResult& smallest = *std::min_element(results.begin(), results.end(), bySize);
    const PhotoResult& largest = *std::max_element(results.begin(), results.end(), bySize);
    if (megapixels(largest.size) <= megapixels(smallest.size))
        return;
    std::printf("\ntime per megapixel, ms/MP, median first clicks:");
    for (const PhotoResult& result : results)
        std::printf(" %8.1f MP", megapixels(result.size));
    std::printf("\n");
    for (const auto& [label, smallMedian] : smallest.medians) {
        std::printf("  %s", padded(QString::fromStdString(label), kLabelWidth).toUtf8().constData());
        for (const PhotoResult& result : results) {
            const auto at = result.medians.find(label);
            std::printf(" %11.3f", at == result.medians.end() ? 0.0 : at->second / megapixels(result.size));
        }
        std::printf("\n");
        const auto large = largest.medians.find(label);
        if (large == largest.medians.end() || smallMedian <= 0)
            continue;
        const double ratio = (large->second / megapixels(largest.size)) / (smallMedian / megapixels(smallest.size));
        goals.ratio(label + " per megapixel, " + fixed(megapixels(largest.size), 0) + " MP over "
                        + fixed(megapixels(smallest.size), 0) + " MP",
                    kLargestOverSmallestPerMegapixel, ratio, {});
    }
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
        request.find = std::strcmp(argv[5], "find") == 0;
        request.floors = floors;
        if (floors) {
            request.working = QSize(std::atoi(argv[6]), std::atoi(argv[7]));
            request.copiedPixels = std::atoll(argv[8]);
        }
        return tessly::bench::runSession(request, argc, argv);
    }
    if (argc == 5 && std::strcmp(argv[1], "--heif-open") == 0)
        return tessly::bench::runHeifOpen(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argc,
                                          argv);
    if (argc == 6 && std::strcmp(argv[1], "--colour-open") == 0)
        return tessly::bench::runColourOpen(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                            std::strcmp(argv[5], "floor") == 0, argc, argv);
#if !defined(Q_OS_WIN)
    if (argc == 4 && std::strcmp(argv[1], "--open-apart") == 0)
        return tessly::bench::runOpenApart(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "apart") == 0);
#endif
    if (argc == 5 && std::strcmp(argv[1], "--make-photo") == 0)
        return tessly::bench::writePhoto(QString::fromLocal8Bit(argv[4]), std::atoi(argv[2]), std::atoi(argv[3])) ? 0
                                                                                                                  : 1;

    QCoreApplication app(argc, argv);
    bool smoke = false;
    int runs = 7;
    int startUpOnly = 0;
    int colourOnly = 0;
    int openOnly = 0;
    std::vector<QSize> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[i], "--start-up") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            startUpOnly = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--colour") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            colourOnly = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            openOnly = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--photo") == 0 && i + 1 < argc && parseSize(argv[i + 1]).isValid()) {
            sizes.push_back(parseSize(argv[++i]));
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--smoke] [--runs N] [--photo WIDTHxHEIGHT]... | --start-up N | --colour N | --open N\n",
                argv[0]);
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
    if (colourOnly > 0)
        return tessly::bench::benchColourOpen(folder.path(), colourOnly, false) ? 0 : 1;
    if (openOnly > 0) {
        const QSize size = sizes.empty() ? QSize(6000, 4000) : sizes.front();
        const std::optional<QString> photo = makePhoto(size, folder.path());
        Goals openGoals;
        if (!photo || !benchOpenApart(*photo, size, openOnly, false, openGoals))
            return 1;
        std::printf("\n");
        openGoals.print("of 開く");
        return 0;
    }
    Goals startGoals;
    if (startUpOnly > 0) {
        if (!benchStartUp(startUpOnly, false, folder.path(), startGoals))
            return 1;
        std::printf("\n");
        startGoals.print("of start-up");
        return 0;
    }
    // Start-up runs thrice as often: it is short, and noisier for it.
    if (!benchStartUp(smoke ? 1 : 3 * runs, smoke, folder.path(), startGoals))
        return 1;
    std::vector<PhotoResult> results;
    for (const QSize size : sizes) {
        std::optional<PhotoResult> result = benchPhoto(size, runs, smoke, folder.path());
        if (!result)
            return 1;
        results.push_back(std::move(*result));
    }
    if (!tessly::bench::benchHeifOpen(folder.path(), runs, smoke))
        return 1;
    if (!tessly::bench::benchColourOpen(folder.path(), runs, smoke))
        return 1;
    if (smoke)
        return 0;
    Goals scalingGoals;
    printScaling(results, scalingGoals);
    std::printf("\n");
    startGoals.print("of start-up");
    scalingGoals.print("of the cost per megapixel");
    return 0;
}
