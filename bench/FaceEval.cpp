// SPDX-License-Identifier: MIT
// Measures the face search on labelled photos: the share of the labelled faces it finds, the boxes it marks
// where no labelled face is, and its time. The labels are dlib's XML datasets (an <image file=…> with a <box
// top left width height> per face), such as examples/faces/training.xml and testing.xml in dlib's source.
//
//   tessly_face_eval [--shorter N | --enlarge F] [--tilt DEGREES] [--tiles N] [--show-false] [--draw FOLDER]
//                    DATASET.xml...
//
// --enlarge gives each grey copy a shorter side F times the photo's (after the turn, within the most pixels and
// the most enlargement), so that its faces keep one size in the grey copy whatever the turn makes of the photo.
//
// --tilt turns each photo by DEGREES (clockwise) about its centre, on a canvas that holds all of it, and each
// labelled box's centre with it, keeping its size: faces tilted so. --tiles N lays each photo N × N times side
// by side, with its labels, before it is tilted: a large photo of a crowd whose faces are small against its
// shorter side. --show-false prints the false marks' boxes; --draw writes each photo as searched into FOLDER
// with the labelled faces and the marks drawn on it.
//   tessly_face_eval [--shorter N] [--opencv…] --first-search WxH PHOTO [TILES]
//
// The second form times one search in a fresh process, as the first Ctrl+F meets it (the grey copies, building
// the detector, the searches), on PHOTO scaled to W × H, against its floor: the detector alone on the same grey
// copies (upright and tilted), built beforehand; then the same search again. With TILES, PHOTO is laid TILES ×
// TILES times over the W × H picture, so that its faces come out smaller, and the sizes of the faces found are
// printed.
//
// Built where OpenCV's objdetect is found, --opencv CASCADE.xml (more than once for several cascades) measures
// OpenCV's cascades instead of the shipped detector, and --opencv-mirrored CASCADE.xml adds a cascade that
// searches the mirrored picture too. --opencv-scale F, --opencv-neighbours N and --opencv-min PIXELS are
// detectMultiScale's scaleFactor, minNeighbors and minSize (in the grey copy); --opencv-box SCALE[,DOWN] scales
// each of its boxes about the centre and moves the centre down by DOWN of the box's height.
//
// A dataset with 68 landmarks a face (dlib's *_with_face_landmarks.xml) also gives the recall by how far each
// face is turned (FaceTurn.h).
#include "FaceTurn.h"
#include "processing/FaceSearch.h"
#if defined(TESSLY_EVAL_OPENCV)
#include "OpenCvFaceDetector.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessly;

struct LabelledPhoto {
    QString file;
    std::vector<FaceBox> faces;
    std::vector<FaceLandmarks> landmarks;
};

std::vector<LabelledPhoto> readDataset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "face_eval: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    const QString folder = QFileInfo(path).absolutePath();
    std::vector<LabelledPhoto> photos;
    QXmlStreamReader xml(&file);
    // Whether the last box read is a face to find, whose landmarks follow it.
    bool takesParts = false;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"image") {
            photos.push_back({folder + u'/' + attributes.value(QStringLiteral("file")).toString(), {}, {}});
            takesParts = false;
        } else if (xml.name() == u"box" && !photos.empty()) {
            // dlib's boxes: top, left, width and height in whole pixels. Boxes marked ignore are not faces to find.
            takesParts = attributes.value(QStringLiteral("ignore")) != u"1";
            if (!takesParts)
                continue;
            photos.back().landmarks.emplace_back();
            const double left = attributes.value(QStringLiteral("left")).toDouble();
            const double top = attributes.value(QStringLiteral("top")).toDouble();
            photos.back().faces.push_back({left, top, left + attributes.value(QStringLiteral("width")).toDouble(),
                                           top + attributes.value(QStringLiteral("height")).toDouble()});
        } else if (xml.name() == u"part" && takesParts) {
            photos.back().landmarks.back().note(attributes.value(QStringLiteral("name")).toInt(),
                                                attributes.value(QStringLiteral("x")).toDouble(),
                                                attributes.value(QStringLiteral("y")).toDouble());
        }
    }
    return photos;
}

double overlap(const FaceBox& a, const FaceBox& b)
{
    const double width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (width <= 0 || height <= 0)
        return 0;
    const double shared = width * height;
    const double area = (a.right - a.left) * (a.bottom - a.top) + (b.right - b.left) * (b.bottom - b.top);
    return shared / (area - shared);
}

constexpr double kMatchingOverlap = 0.4;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

int timeFirstSearch(FaceDetector& detector, const QString& photo, int width, int height, int tiles, int shorterSide)
{
    const QImage read = QImage(photo).convertToFormat(QImage::Format_RGB32);
    if (read.isNull()) {
        std::fprintf(stderr, "face_eval: cannot read %s\n", qPrintable(photo));
        return 2;
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        const QImage tile = read.scaled(width / tiles, height / tiles, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&image);
        for (int row = 0; row < tiles; ++row)
            for (int column = 0; column < tiles; ++column)
                painter.drawImage(column * tile.width(), row * tile.height(), tile);
    }
    auto started = Clock::now();
    const std::size_t found = findFaces(DeviceContext(image), detector, shorterSide).size();
    const double first = millisecondsSince(started);
    if (tiles > 1) {
        std::vector<double> sides;
        for (const FaceBox& face : findFaceBoxes(DeviceContext(image), detector, shorterSide))
            sides.push_back(face.bottom - face.top);
        std::sort(sides.begin(), sides.end());
        if (!sides.empty())
            std::printf("faces found %zu, their heights %.0f to %.0f px (1/40 of the shorter side: %.0f px)\n",
                        sides.size(), sides.front(), sides.back(), std::min(width, height) / 40.0);
    }

    const std::vector<GreyCopy> copies = detectionCopies(DeviceContext(image), shorterSide);
    started = Clock::now();
    std::size_t floorFound = 0;
    for (const GreyCopy& copy : copies)
        floorFound += detector.find(copy).size();
    const double floor = millisecondsSince(started);
    const GreyCopy& grey = copies.front();

    started = Clock::now();
    const std::size_t again = findFaces(DeviceContext(image), detector, shorterSide).size();
    const double repeat = millisecondsSince(started);
    std::printf("%dx%d (%.1f MP), grey copy %dx%d: first search %.0f ms (%zu faces), floor (the detector alone on "
                "the grey copies, built) %.0f ms (%zu), ratio %.2f; again %.0f ms (%zu)\n",
                width, height, width * static_cast<double>(height) / 1e6, grey.width, grey.height, first, found, floor,
                floorFound, first / floor, repeat, again);
    // The floor's count holds a face as often as the searches found it, upright and tilted.
    return found == again && floorFound >= found ? 0 : 1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int shorterSide = kDetectionShorterSide;
    double tilt = 0;
    bool showFalse = false;
    int tiles = 1;
    QString drawTo;
    double enlarge = 0;
    std::vector<LabelledPhoto> photos;
    std::unique_ptr<FaceDetector> detector = std::make_unique<ModuleFaceDetector>();
#if defined(TESSLY_EVAL_OPENCV)
    std::vector<OpenCvCascade> cascades;
    OpenCvSettings openCv;
    auto chosenDetector = [&] {
        if (!cascades.empty())
            detector = std::make_unique<OpenCvFaceDetector>(cascades, openCv);
    };
#else
    auto chosenDetector = [] {};
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--shorter" && i + 1 < argc) {
            shorterSide = std::atoi(argv[++i]);
        } else if (argument == "--draw" && i + 1 < argc) {
            drawTo = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == "--tiles" && i + 1 < argc) {
            tiles = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--show-false") {
            showFalse = true;
        } else if (argument == "--enlarge" && i + 1 < argc) {
            enlarge = std::atof(argv[++i]);
        } else if (argument == "--tilt" && i + 1 < argc) {
            tilt = std::atof(argv[++i]);
        } else if (argument == "--first-search" && i + 2 < argc) {
            int width = 0;
            int height = 0;
            if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
                std::fprintf(stderr, "face_eval: --first-search wants WxH\n");
                return 2;
            }
            const int copies = i + 3 < argc ? std::max(1, std::atoi(argv[i + 3])) : 1;
            chosenDetector();
            return timeFirstSearch(*detector, QString::fromLocal8Bit(argv[i + 2]), width, height, copies, shorterSide);
#if defined(TESSLY_EVAL_OPENCV)
        } else if ((argument == "--opencv" || argument == "--opencv-mirrored") && i + 1 < argc) {
            cascades.push_back({argv[++i], argument == "--opencv-mirrored"});
        } else if (argument == "--opencv-scale" && i + 1 < argc) {
            openCv.scaleFactor = std::atof(argv[++i]);
        } else if (argument == "--opencv-neighbours" && i + 1 < argc) {
            openCv.minNeighbours = std::atoi(argv[++i]);
        } else if (argument == "--opencv-min" && i + 1 < argc) {
            openCv.minSize = std::atoi(argv[++i]);
        } else if (argument == "--opencv-box" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%lf,%lf", &openCv.boxScale, &openCv.boxDown) < 1 || openCv.boxScale <= 0) {
                std::fprintf(stderr, "face_eval: --opencv-box wants SCALE[,DOWN]\n");
                return 2;
            }
#else
        } else if (argument.starts_with("--opencv")) {
            std::fprintf(stderr, "face_eval: built without OpenCV's objdetect\n");
            return 2;
#endif
        } else {
            const std::vector<LabelledPhoto> read = readDataset(QString::fromLocal8Bit(argv[i]));
            photos.insert(photos.end(), read.begin(), read.end());
        }
    }
    if (photos.empty()) {
        std::fprintf(stderr, "usage: tessly_face_eval [--shorter N] DATASET.xml...\n");
        return 2;
    }

    chosenDetector();
    int labelled = 0;
    int large = 0;
    int largeFound = 0;
    int falseMarks = 0;
    double megapixels = 0;
    double seconds = 0;
    double firstSeconds = 0;
    TurnRecall byTurn;
    // How the boxes lie against the labelled faces they overlap most, to tell a box of another shape from a
    // face missed: the box's side against the label's, and its centre's offset in the label's height.
    std::vector<double> sizeRatios;
    std::vector<double> centreDowns;
    if (enlarge > 0)
        std::printf("shorter side of the grey copy: %.2f times the photo's", enlarge);
    else
        std::printf("shorter side of the grey copy: %d", shorterSide);
    std::printf(" (at most %.0f MP, enlarged at most %.1f times); faces tilted by %.0f degrees\n",
                kMaxDetectionPixels / 1e6, kMaxDetectionEnlargement, tilt);
    std::printf("%-28s %9s %6s %6s %6s %6s %9s\n", "photo", "size", "faces", "large", "found", "false", "ms/MP");
    for (std::size_t p = 0; p < photos.size(); ++p) {
        LabelledPhoto photo = photos[p];
        QImage image = QImage(photo.file).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) {
            std::fprintf(stderr, "face_eval: cannot read %s\n", qPrintable(photo.file));
            return 2;
        }
        if (tiles > 1) {
            // A crowd: the photo laid tiles × tiles times, its faces with it, at their own size.
            QImage crowd(image.width() * tiles, image.height() * tiles, QImage::Format_RGB32);
            QPainter painter(&crowd);
            std::vector<FaceBox> faces;
            std::vector<FaceLandmarks> landmarks;
            for (int row = 0; row < tiles; ++row) {
                for (int column = 0; column < tiles; ++column) {
                    const double x = column * image.width();
                    const double y = row * image.height();
                    painter.drawImage(QPointF(x, y), image);
                    for (const FaceBox& face : photo.faces)
                        faces.push_back({face.left + x, face.top + y, face.right + x, face.bottom + y});
                    // A face's turn is the same wherever it lies.
                    landmarks.insert(landmarks.end(), photo.landmarks.begin(), photo.landmarks.end());
                }
            }
            painter.end();
            image = crowd;
            photo.faces = faces;
            photo.landmarks = landmarks;
        }
        if (tilt != 0) {
            const QTransform turn = QTransform().rotate(tilt);
            const QTransform placed = QImage::trueMatrix(turn, image.width(), image.height());
            QImage turned(turn.mapRect(QRectF(image.rect())).toAlignedRect().size(), QImage::Format_RGB32);
            turned.fill(Qt::gray);
            {
                QPainter painter(&turned);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setTransform(placed);
                painter.drawImage(0, 0, image);
            }
            for (FaceBox& face : photo.faces) {
                const QPointF centre = placed.map(QPointF((face.left + face.right) / 2, (face.top + face.bottom) / 2));
                const double halfWidth = (face.right - face.left) / 2;
                const double halfHeight = (face.bottom - face.top) / 2;
                face = {centre.x() - halfWidth, centre.y() - halfHeight, centre.x() + halfWidth,
                        centre.y() + halfHeight};
            }
            image = turned;
        }
        const int photoShorter = enlarge > 0
                                     ? static_cast<int>(std::lround(enlarge * std::min(image.width(), image.height())))
                                     : shorterSide;
        const auto started = std::chrono::steady_clock::now();
        const std::vector<FaceBox> found = findFaceBoxes(DeviceContext(image), *detector, photoShorter);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The first search builds the detector; it is reported on its own and left out of the time per MP.
        if (p == 0)
            firstSeconds = took;
        else
            seconds += took;
        const double photoMegapixels = image.width() * static_cast<double>(image.height()) / 1e6;
        if (p != 0)
            megapixels += photoMegapixels;

        // A labelled face of at least 1/40 of the shorter side counts towards the goal; a mark that matches no
        // labelled face is a false one.
        const double smallest = std::min(image.width(), image.height()) / 40.0;
        std::vector<bool> used(found.size(), false);
        int photoLarge = 0;
        int photoFound = 0;
        for (std::size_t l = 0; l < photo.faces.size(); ++l) {
            const FaceBox& face = photo.faces[l];
            const bool isLarge = std::min(face.right - face.left, face.bottom - face.top) >= smallest;
            std::size_t best = found.size();
            double bestOverlap = kMatchingOverlap;
            for (std::size_t f = 0; f < found.size(); ++f) {
                const double o = overlap(face, found[f]);
                if (!used[f] && o >= bestOverlap) {
                    bestOverlap = o;
                    best = f;
                }
            }
            if (best != found.size())
                used[best] = true;
            if (isLarge) {
                ++photoLarge;
                photoFound += best != found.size() ? 1 : 0;
                byTurn.add(photo.landmarks[l].turn(), best != found.size());
            }
            const auto nearest = std::max_element(found.begin(), found.end(), [&](const FaceBox& a, const FaceBox& b) {
                return overlap(face, a) < overlap(face, b);
            });
            if (nearest != found.end() && overlap(face, *nearest) >= 0.2) {
                const double side = face.bottom - face.top;
                sizeRatios.push_back(std::sqrt((nearest->right - nearest->left) * (nearest->bottom - nearest->top)
                                               / ((face.right - face.left) * side)));
                centreDowns.push_back(((nearest->top + nearest->bottom) - (face.top + face.bottom)) / 2 / side);
            }
        }
        const auto photoFalse = static_cast<int>(std::count(used.begin(), used.end(), false));
        if (!drawTo.isEmpty()) {
            // The photo as searched, the labelled faces in green, the marks that match one in blue, false ones in red.
            QImage drawn = image.copy();
            QPainter painter(&drawn);
            auto outline = [&](const FaceBox& face, QColor colour) {
                painter.save();
                painter.translate((face.left + face.right) / 2, (face.top + face.bottom) / 2);
                painter.rotate(face.tilt);
                painter.setPen(QPen(colour, 2));
                painter.drawRect(QRectF(-(face.right - face.left) / 2, -(face.bottom - face.top) / 2,
                                        face.right - face.left, face.bottom - face.top));
                painter.restore();
            };
            for (const FaceBox& face : photo.faces)
                outline(face, Qt::green);
            for (std::size_t f = 0; f < found.size(); ++f)
                outline(found[f], used[f] ? Qt::blue : Qt::red);
            painter.end();
            drawn.save(drawTo + u'/' + QFileInfo(photo.file).completeBaseName() + QStringLiteral(".png"));
        }
        for (std::size_t f = 0; f < found.size() && showFalse; ++f)
            if (!used[f])
                std::printf("  false mark %.0f,%.0f to %.0f,%.0f, tilt %.0f\n", found[f].left, found[f].top,
                            found[f].right, found[f].bottom, found[f].tilt);
        labelled += static_cast<int>(photo.faces.size());
        large += photoLarge;
        largeFound += photoFound;
        falseMarks += photoFalse;
        std::printf("%-28s %4dx%-4d %6zu %6d %6d %6d %9.1f\n", qPrintable(QFileInfo(photo.file).fileName()),
                    image.width(), image.height(), photo.faces.size(), photoLarge, photoFound, photoFalse,
                    took * 1000 / photoMegapixels);
    }
    std::printf("\nlabelled faces %d, of them at least 1/40 of the shorter side %d\n", labelled, large);
    std::printf("recall at IoU >= %.1f: %.1f %% (%d of %d)\n", kMatchingOverlap,
                large > 0 ? 100.0 * largeFound / large : 0.0, largeFound, large);
    std::printf("false marks per photo: %.2f (%d on %zu photos)\n", falseMarks / static_cast<double>(photos.size()),
                falseMarks, photos.size());
    if (!sizeRatios.empty())
        std::printf("boxes against the labelled faces they overlap most (IoU >= 0.2, %zu): median side x%.2f, "
                    "centre %+.2f of the label's height lower\n",
                    sizeRatios.size(), median(sizeRatios), median(centreDowns));
    byTurn.print();
    std::printf("first search (builds the detector): %.0f ms\n", firstSeconds * 1000);
    if (megapixels > 0)
        std::printf("time per megapixel of the photos, later searches: %.1f ms\n", seconds * 1000 / megapixels);
    return 0;
}
