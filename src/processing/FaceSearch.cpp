// SPDX-License-Identifier: MIT
#include "processing/FaceSearch.h"

#include "platform/RuntimeLibrary.h"
#include "processing/Conversions.h"
#include "processing/FaceModule.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tessly {

namespace {

// Rec. 601 luma in 8 bits, from Qt's 0xffRRGGBB word.
std::uint8_t luma(std::uint32_t word)
{
    const std::uint32_t red = (word >> 16) & 0xffu;
    const std::uint32_t green = (word >> 8) & 0xffu;
    const std::uint32_t blue = word & 0xffu;
    return static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

// The first source pixel that grey pixel `i` of `count` covers, of `length`.
int firstCovered(int i, int count, int length)
{
    return static_cast<int>(static_cast<std::int64_t>(i) * length / count);
}

void averageDown(const DeviceContext& picture, GreyCopy& grey)
{
    const int width = picture.width();
    const int height = picture.height();
    std::vector<int> column(static_cast<std::size_t>(width));
    std::vector<int> columnCount(static_cast<std::size_t>(grey.width), 0);
    for (int gx = 0, x = 0; gx < grey.width; ++gx) {
        const int end = firstCovered(gx + 1, grey.width, width);
        for (; x < end; ++x) {
            column[static_cast<std::size_t>(x)] = gx;
            ++columnCount[static_cast<std::size_t>(gx)];
        }
    }
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(grey.width));
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(width));
    for (int gy = 0; gy < grey.height; ++gy) {
        std::fill(sums.begin(), sums.end(), 0U);
        const int y0 = firstCovered(gy, grey.height, height);
        const int y1 = firstCovered(gy + 1, grey.height, height);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = picture.row(y, scratch.data());
            for (int x = 0; x < width; ++x)
                sums[static_cast<std::size_t>(column[static_cast<std::size_t>(x)])] += luma(row[x]);
        }
        std::uint8_t* out = grey.pixels.data() + static_cast<std::size_t>(gy) * static_cast<std::size_t>(grey.width);
        for (int gx = 0; gx < grey.width; ++gx) {
            const auto count = static_cast<std::uint32_t>(columnCount[static_cast<std::size_t>(gx)] * (y1 - y0));
            out[gx] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(gx)] + count / 2) / count);
        }
    }
}

void interpolateUp(const DeviceContext& picture, GreyCopy& grey)
{
    const int width = picture.width();
    const int height = picture.height();
    std::vector<std::uint8_t> lumas(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = picture.row(y, scratch.data());
        std::transform(row, row + width, lumas.begin() + static_cast<std::ptrdiff_t>(y) * width, luma);
    }
    // Grey pixel centres in the picture's pixels, between the picture's pixel centres.
    auto source = [](int i, int count, int length, int& first, double& weight) {
        const double at = (i + 0.5) * length / count - 0.5;
        const double floored = std::floor(at);
        first = std::clamp(static_cast<int>(floored), 0, length - 1);
        weight = at <= 0 ? 0.0 : std::min(at - floored, 1.0);
        if (first == length - 1)
            weight = 0.0;
    };
    for (int gy = 0; gy < grey.height; ++gy) {
        int y = 0;
        double wy = 0;
        source(gy, grey.height, height, y, wy);
        const std::uint8_t* upper = lumas.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* lower = wy > 0 ? upper + width : upper;
        std::uint8_t* out = grey.pixels.data() + static_cast<std::size_t>(gy) * static_cast<std::size_t>(grey.width);
        for (int gx = 0; gx < grey.width; ++gx) {
            int x = 0;
            double wx = 0;
            source(gx, grey.width, width, x, wx);
            const int next = wx > 0 ? x + 1 : x;
            const double top = upper[x] + wx * (upper[next] - upper[x]);
            const double bottom = lower[x] + wx * (lower[next] - lower[x]);
            out[gx] = static_cast<std::uint8_t>(std::lround(top + wy * (bottom - top)));
        }
    }
}

} // namespace

QSize detectionSize(int width, int height, int shorterSide)
{
    if (width <= 0 || height <= 0)
        return {};
    const double scale
        = std::min({static_cast<double>(shorterSide) / std::min(width, height),
                    std::sqrt(kMaxDetectionPixels / (static_cast<double>(width) * height)), kMaxDetectionEnlargement});
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

GreyCopy greyCopy(const DeviceContext& picture, QSize size)
{
    GreyCopy grey;
    if (picture.isNull() || size.isEmpty())
        return grey;
    try {
        grey.width = size.width();
        grey.height = size.height();
        grey.pixels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
        if (grey.width <= picture.width() && grey.height <= picture.height())
            averageDown(picture, grey);
        else
            interpolateUp(picture, grey);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("no memory for the detector's copy of the picture");
    }
    return grey;
}

FaceRectangle coverRectangle(const FaceBox& face, int width, int height)
{
    const double faceWidth = face.right - face.left;
    const double faceHeight = face.bottom - face.top;
    auto within = [](double value, int length) { return static_cast<int>(std::clamp(value, 0.0, length - 1.0)); };
    return {within(std::floor(face.left - 0.30 * faceWidth), width),
            within(std::floor(face.top - 0.40 * faceHeight), height),
            within(std::ceil(face.right + 0.30 * faceWidth), width),
            within(std::ceil(face.bottom + 0.25 * faceHeight), height)};
}

std::vector<FaceBox> inReadingOrder(std::vector<FaceBox> faces)
{
    auto centreY = [](const FaceBox& face) { return (face.top + face.bottom) / 2; };
    auto centreX = [](const FaceBox& face) { return (face.left + face.right) / 2; };
    std::stable_sort(faces.begin(), faces.end(),
                     [&](const FaceBox& a, const FaceBox& b) { return centreY(a) < centreY(b); });
    auto rowStart = faces.begin();
    while (rowStart != faces.end()) {
        const double reach = centreY(*rowStart) + (rowStart->bottom - rowStart->top) / 2;
        const auto rowEnd
            = std::find_if(rowStart, faces.end(), [&](const FaceBox& face) { return centreY(face) > reach; });
        std::stable_sort(rowStart, rowEnd, [&](const FaceBox& a, const FaceBox& b) { return centreX(a) < centreX(b); });
        rowStart = rowEnd;
    }
    return faces;
}

std::vector<FaceBox> findFaceBoxes(const DeviceContext& picture, FaceDetector& detector, int shorterSide)
{
    if (picture.isNull())
        return {};
    std::vector<FaceBox> found;
    QSize size;
    {
        const GreyCopy grey = greyCopy(picture, detectionSize(picture.width(), picture.height(), shorterSide));
        size = QSize(grey.width, grey.height);
        found = detector.find(grey);
    }
    // From the grey copy's pixels to the picture's: grey pixel g covers g × width / grey width on.
    const double toX = static_cast<double>(picture.width()) / size.width();
    const double toY = static_cast<double>(picture.height()) / size.height();
    for (FaceBox& face : found)
        face = {face.left * toX, face.top * toY, face.right * toX, face.bottom * toY};
    return inReadingOrder(std::move(found));
}

std::vector<FaceRectangle> findFaces(const DeviceContext& picture, FaceDetector& detector, int shorterSide)
{
    std::vector<FaceRectangle> rectangles;
    for (const FaceBox& face : findFaceBoxes(picture, detector, shorterSide))
        rectangles.push_back(coverRectangle(face, picture.width(), picture.height()));
    return rectangles;
}

std::vector<FaceBox> ModuleFaceDetector::find(const GreyCopy& grey)
{
    if (find_ == nullptr) {
        std::string reasons;
        for (const std::string& candidate : faceModuleCandidates()) {
            std::string error;
            if (void* module = openRuntimeLibrary(candidate, error)) {
                find_ = reinterpret_cast<void*>(runtimeLibraryFunction(module, kFindFacesSymbol));
                if (find_ != nullptr)
                    break;
                error = candidate + ": has no " + kFindFacesSymbol;
            }
            reasons += error + "; ";
        }
        if (find_ == nullptr)
            throw FaceDetectorMissing("the face detector cannot be loaded: " + reasons);
    }
    const auto search = reinterpret_cast<TesslyFindFaces>(find_);
    std::vector<TesslyFaceBox> boxes(1024);
    for (;;) {
        const int found = search(grey.pixels.data(), grey.width, grey.height, grey.width, boxes.data(),
                                 static_cast<int>(boxes.size()));
        if (found == kTesslyFacesOutOfMemory)
            throw OutOfMemoryError("no memory for the face search");
        if (found < 0)
            throw FaceDetectorMissing("the face detector failed");
        if (static_cast<std::size_t>(found) <= boxes.size()) {
            std::vector<FaceBox> faces;
            for (int i = 0; i < found; ++i) {
                const TesslyFaceBox& box = boxes[static_cast<std::size_t>(i)];
                faces.push_back({box.left, box.top, box.right, box.bottom});
            }
            return faces;
        }
        // More faces than room: once more with room for all of them.
        boxes.resize(static_cast<std::size_t>(found));
    }
}

MosaicFields faceFields(const FaceRectangle& face, const QString& columns, const QString& rows)
{
    auto corner = [](int value) { return numberToText(static_cast<float>(value)); };
    return {corner(face.left), corner(face.top), corner(face.right), corner(face.bottom), columns, rows};
}

MosaicResult runMosaicOnFaces(PictureBox& picture, FormState& state, const std::vector<FaceRectangle>& faces,
                              const QString& columns, const QString& rows, const QLocale& locale)
{
    for (const FaceRectangle& face : faces) {
        const MosaicResult checked = checkMosaic(faceFields(face, columns, rows), locale);
        if (checked.outcome != MosaicOutcome::Painted)
            return checked;
    }
    for (const FaceRectangle& face : faces)
        (void)runMosaic(picture, state, faceFields(face, columns, rows), locale);
    return {};
}

void FaceMarks::setFound(std::vector<FaceRectangle> faces)
{
    faces_ = std::move(faces);
    marked_.reset();
}

void FaceMarks::forget()
{
    faces_.reset();
    marked_.reset();
}

const std::vector<FaceRectangle>& FaceMarks::faces() const
{
    static const std::vector<FaceRectangle> none;
    return faces_ ? *faces_ : none;
}

std::optional<FaceRectangle> FaceMarks::step(int by)
{
    if (!faces_ || faces_->empty())
        return std::nullopt;
    const auto count = static_cast<std::ptrdiff_t>(faces_->size());
    std::ptrdiff_t next = 0;
    if (marked_)
        next = ((static_cast<std::ptrdiff_t>(*marked_) + by) % count + count) % count;
    else
        next = by >= 0 ? 0 : count - 1;
    marked_ = static_cast<std::size_t>(next);
    return (*faces_)[*marked_];
}

} // namespace tessly
