// SPDX-License-Identifier: MIT
#include "processing/FaceSearch.h"

#include "platform/RuntimeLibrary.h"
#include "processing/Conversions.h"
#include "processing/FaceModule.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>

namespace tessly {

namespace {

// Rec. 601 luma in 8 bits, from Qt's 0xffRRGGBB word.
std::uint8_t luma(std::uint32_t word)
{
    const std::uint32_t red = (word >> 16) & 0xffu;
    const std::uint32_t green = (word >> 8) & 0xffu;
    const std::uint32_t blue = word & 0xffu;
    // The weights add up to 256, so the shift divides by their sum, and 128 rounds to the nearest:
    // white gives (255 * 256 + 128) >> 8 = 255, which still fits the byte.
    return static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

// The first source pixel that grey pixel `i` of `count` covers, of `length`.
int firstCovered(int i, int count, int length)
{
    // The product is taken in 64 bits so that it cannot overflow an int. Neighbouring ranges meet
    // without gap or overlap: 10 pixels over 4 start at 0, 2, 5 and 7, and i = count gives 10, the
    // end of the last range.
    return static_cast<int>(static_cast<std::int64_t>(i) * length / count);
}

// Needs a copy no larger than the picture in either direction, which greyCopy checks: each grey
// pixel then covers at least one source pixel, and the count divided by below is never zero.
void averageDown(const DeviceContext& picture, GreyCopy& grey)
{
    const int width = picture.width();
    const int height = picture.height();
    // The grey column of each source column is worked out once here, so that the loop over all the
    // pixels only looks it up.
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
            // Half the count is added to round to the nearest: a sum of 10 over 4 pixels gives (10
            // + 2) / 4 = 3.
            out[gx] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(gx)] + count / 2) / count);
        }
    }
}

void interpolateUp(const DeviceContext& picture, GreyCopy& grey)
{
    const int width = picture.width();
    const int height = picture.height();
    // The whole picture's luma is computed first, because each grey row reads two picture rows and
    // neighbouring grey rows often read the same ones.
    std::vector<std::uint8_t> lumas(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = picture.row(y, scratch.data());
        std::transform(row, row + width, lumas.begin() + static_cast<std::ptrdiff_t>(y) * width, luma);
    }
    // Grey pixel centres in the picture's pixels, between the picture's pixel centres.
    auto source = [](int i, int count, int length, int& first, double& weight) {
        // The halves move between pixel indices and pixel centres. With 4 pixels enlarged to 8,
        // grey pixel 0 falls at -0.25 and takes pixel 0 alone; grey pixel 1 falls at 0.25 and
        // takes a quarter of pixel 1.
        const double at = (i + 0.5) * length / count - 0.5;
        const double floored = std::floor(at);
        first = std::clamp(static_cast<int>(floored), 0, length - 1);
        weight = at <= 0 ? 0.0 : std::min(at - floored, 1.0);
        // The last pixel has no neighbour after it. A weight of zero makes the callers below use
        // the same pixel twice instead of reading past the row or the last row.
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
            // Both weights lie between 0 and 1, so the result stays between the four lumas read
            // and fits the byte.
            out[gx] = static_cast<std::uint8_t>(std::lround(top + wy * (bottom - top)));
        }
    }
}

// A turn by `degrees` clockwise on screen.
struct Turn {
    explicit Turn(double degrees)
        : cosine(std::cos(degrees * std::numbers::pi / 180))
        , sine(std::sin(degrees * std::numbers::pi / 180))
    {
    }
    double cosine;
    double sine;
};

// The canvas that holds all of a width × height copy turned so.
QSize canvasSize(int width, int height, const Turn& turn)
{
    // The extent of a turned rectangle is the same for a turn either way, hence the absolute
    // values.
    const double cosine = std::abs(turn.cosine);
    const double sine = std::abs(turn.sine);
    // The small subtraction keeps rounding noise from adding a pixel: at 90 degrees the cosine
    // comes out near 6e-17 rather than 0, and a 100 × 50 copy could otherwise get a canvas 51 wide
    // instead of 50.
    return {static_cast<int>(std::ceil(width * cosine + height * sine - 1e-9)),
            static_cast<int>(std::ceil(width * sine + height * cosine - 1e-9))};
}

// The pixels of the canvas of a width × height copy for the most tilted search.
double tiltedCanvasPixels(int width, int height)
{
    double most = 0;
    for (const double degrees : kTiltedSearches) {
        const QSize canvas = canvasSize(width, height, Turn(degrees));
        most = std::max(most, static_cast<double>(canvas.width()) * canvas.height());
    }
    return most;
}

} // namespace

QSize detectionSize(int width, int height, int shorterSide)
{
    // The default QSize is empty, and greyCopy answers an empty size with an empty copy.
    if (width <= 0 || height <= 0)
        return {};
    // The smallest of the three scales wins. 6000 × 4000 is scaled by 3200 / 4000 = 0.8 to 4800 ×
    // 3200; 20000 × 2000 is held by the pixel limit to about 12649 × 1265; 400 × 300 is held by
    // the enlargement limit to 1000 × 750.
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
    // The helpers' own buffers are allocated inside this try as well, so running out of memory
    // there also reaches the caller as OutOfMemoryError.
    try {
        grey.width = size.width();
        grey.height = size.height();
        grey.pixels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
        // Averaging needs both sides to be no larger than the picture's; if either one grows, the
        // copy is interpolated.
        if (grey.width <= picture.width() && grey.height <= picture.height())
            averageDown(picture, grey);
        else
            interpolateUp(picture, grey);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("no memory for the detector's copy of the picture");
    }
    return grey;
}

QSize tiltedSearchSize(QSize upright)
{
    const double canvas = tiltedCanvasPixels(upright.width(), upright.height());
    if (canvas <= kMaxTiltedPixels)
        return upright;
    // The canvas area grows with the square of the scale, hence the root. An upright copy of 3200
    // × 2400 needs a canvas of 3972 × 3679, about 14.6 million pixels, so the scale is about 0.523
    // and the copy to turn is 1674 × 1255.
    const double scale = std::sqrt(kMaxTiltedPixels / canvas);
    return {std::max(1, static_cast<int>(upright.width() * scale)),
            std::max(1, static_cast<int>(upright.height() * scale))};
}

GreyCopy turnedCopy(const GreyCopy& grey, double degrees)
{
    const Turn turn(degrees);
    const double cosine = turn.cosine;
    const double sine = turn.sine;
    GreyCopy turned;
    // An empty copy has no edge pixels to repeat, and the limits computed below would be negative.
    if (grey.width <= 0 || grey.height <= 0)
        return turned;
    const QSize canvas = canvasSize(grey.width, grey.height, turn);
    turned.width = canvas.width();
    turned.height = canvas.height();
    try {
        turned.pixels.resize(static_cast<std::size_t>(turned.width) * static_cast<std::size_t>(turned.height));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("no memory for the detector's tilted copy of the picture");
    }
    // Each canvas pixel's centre, turned back into the copy, is read between the copy's four pixels around it,
    // in 8-bit fractions; one step right on the canvas is one step along (cosine, -sine) in the copy.
    const double fromX = -turned.width / 2.0;
    // Takes a point measured from the canvas centre and gives a pixel index in the copy: the turn
    // is undone, the copy's centre added, and half a pixel taken off because index 0 has its
    // centre at 0.5.
    const auto at = [&](double canvasX, double canvasY, double& x, double& y) {
        x = cosine * canvasX + sine * canvasY + grey.width / 2.0 - 0.5;
        y = -sine * canvasX + cosine * canvasY + grey.height / 2.0 - 0.5;
    };
    // Positions are kept as integers with 16 fraction bits, so that a step along a row is two
    // additions. Rounding a step is off by at most 1/131072 of a pixel, about 0.03 of a pixel
    // after 4000 columns.
    constexpr double kFraction = 1 << 16;
    const auto maxX = static_cast<std::int64_t>(grey.width - 1) << 16;
    const auto maxY = static_cast<std::int64_t>(grey.height - 1) << 16;
    const auto stepX = static_cast<std::int64_t>(std::lround(cosine * kFraction));
    const auto stepY = static_cast<std::int64_t>(std::lround(-sine * kFraction));
    const auto width = static_cast<std::size_t>(grey.width);
    for (int cy = 0; cy < turned.height; ++cy) {
        double x0 = 0;
        double y0 = 0;
        at(fromX + 0.5, cy + 0.5 - turned.height / 2.0, x0, y0);
        // Each row starts from a freshly computed position, so the rounding of the steps does not
        // build up from row to row.
        auto x = static_cast<std::int64_t>(std::llround(x0 * kFraction));
        auto y = static_cast<std::int64_t>(std::llround(y0 * kFraction));
        std::uint8_t* out
            = turned.pixels.data() + static_cast<std::size_t>(cy) * static_cast<std::size_t>(turned.width);
        for (int cx = 0; cx < turned.width; ++cx, x += stepX, y += stepY) {
            // Clamping is what repeats the edge pixels beyond the copy. It also guards the reads
            // below: at the upper limit the fraction is zero, so no neighbour to the right or
            // below is read there.
            const std::int64_t sx = std::clamp<std::int64_t>(x, 0, maxX);
            const std::int64_t sy = std::clamp<std::int64_t>(y, 0, maxY);
            const auto left = static_cast<std::size_t>(sx >> 16);
            const auto top = static_cast<std::size_t>(sy >> 16);
            // The upper 8 of the 16 fraction bits are the weight: at 3.75 the left pixel is 3 and
            // fx is 192, so pixel 3 counts 64 parts and pixel 4 counts 192 of 256.
            const auto fx = static_cast<std::uint32_t>((sx >> 8) & 0xff);
            const auto fy = static_cast<std::uint32_t>((sy >> 8) & 0xff);
            const std::uint8_t* upper = grey.pixels.data() + top * width + left;
            const std::uint8_t* lower = fy != 0 ? upper + width : upper;
            const std::size_t right = fx != 0 ? 1 : 0;
            const std::uint32_t above = upper[0] * (256 - fx) + upper[right] * fx;
            const std::uint32_t below = lower[0] * (256 - fx) + lower[right] * fx;
            // The four weights add up to 65536, so the shift by 16 undoes them after half is added
            // for rounding. The largest sum, 255 * 65536 + 32768, fits 32 bits.
            out[cx] = static_cast<std::uint8_t>((above * (256 - fy) + below * fy + (1U << 15)) >> 16);
        }
    }
    return turned;
}

FaceBox turnedBack(const FaceBox& box, QSize grey, double degrees)
{
    const Turn turn(degrees);
    const double cosine = turn.cosine;
    const double sine = turn.sine;
    // The canvas comes from the same function as in turnedCopy, so its centre is the one the copy
    // was turned about. `grey` must therefore be the size of the copy that was turned, not that of
    // a larger upright copy.
    const QSize canvas = canvasSize(grey.width(), grey.height(), turn);
    const double cx = (box.left + box.right) / 2 - canvas.width() / 2.0;
    const double cy = (box.top + box.bottom) / 2 - canvas.height() / 2.0;
    // The same inverse turn as in turnedCopy, but without the half pixel, since a box holds edge
    // positions and not pixel indices.
    const double x = cosine * cx + sine * cy + grey.width() / 2.0;
    const double y = -sine * cx + cosine * cy + grey.height() / 2.0;
    const double halfWidth = (box.right - box.left) / 2;
    const double halfHeight = (box.bottom - box.top) / 2;
    // Only the centre is turned; the width and height stay as found. An untilted box from the copy
    // turned by 30 degrees comes back with a tilt of -30.
    return {x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight, box.tilt - degrees};
}

FaceRectangle coverRectangle(const FaceBox& face, int width, int height)
{
    const double faceWidth = face.right - face.left;
    const double faceHeight = face.bottom - face.top;
    // The grown box about the face's centre, in the face's own upright frame.
    const double centreX = (face.left + face.right) / 2;
    const double centreY = (face.top + face.bottom) / 2;
    // The growth is uneven, with the most above the face. A 100 × 100 face centred on (200, 200)
    // reaches 80 to each side, 90 up and 75 down, which gives the corners (120, 110) and (280,
    // 275).
    const double left = -faceWidth / 2 - 0.30 * faceWidth;
    const double right = faceWidth / 2 + 0.30 * faceWidth;
    const double top = -faceHeight / 2 - 0.40 * faceHeight;
    const double bottom = faceHeight / 2 + 0.25 * faceHeight;
    double reachLeft = left;
    double reachRight = right;
    double reachTop = top;
    double reachBottom = bottom;
    if (face.tilt != 0) {
        // The grown box tilted with the face, and the upright rectangle that holds it.
        const Turn turn(face.tilt);
        const double cosine = turn.cosine;
        const double sine = turn.sine;
        // The bounds start inside out, so that the first corner sets all four of them and the
        // other three can only widen them.
        reachLeft = reachTop = std::numeric_limits<double>::infinity();
        reachRight = reachBottom = -std::numeric_limits<double>::infinity();
        for (const double x : {left, right}) {
            for (const double y : {top, bottom}) {
                // This turn goes clockwise with the face's tilt, the reverse of the one in
                // turnedBack.
                const double turnedX = cosine * x - sine * y;
                const double turnedY = sine * x + cosine * y;
                reachLeft = std::min(reachLeft, turnedX);
                reachRight = std::max(reachRight, turnedX);
                reachTop = std::min(reachTop, turnedY);
                reachBottom = std::max(reachBottom, turnedY);
            }
        }
    }
    // The corners are pixels that belong to the rectangle, so the last allowed one is length - 1.
    // Clamping keeps left <= right and top <= bottom; a box wholly outside the picture shrinks to
    // its nearest edge. The picture must be at least one pixel each way.
    auto within = [](double value, int length) { return static_cast<int>(std::clamp(value, 0.0, length - 1.0)); };
    return {within(std::floor(centreX + reachLeft), width), within(std::floor(centreY + reachTop), height),
            within(std::ceil(centreX + reachRight), width), within(std::ceil(centreY + reachBottom), height)};
}

std::vector<FaceBox> inReadingOrder(std::vector<FaceBox> faces)
{
    auto centreY = [](const FaceBox& face) { return (face.top + face.bottom) / 2; };
    auto centreX = [](const FaceBox& face) { return (face.left + face.right) / 2; };
    // With the faces sorted by height, each row is one unbroken run, and the search for its end
    // can stop at the first face that lies too low.
    std::stable_sort(faces.begin(), faces.end(),
                     [&](const FaceBox& a, const FaceBox& b) { return centreY(a) < centreY(b); });
    auto rowStart = faces.begin();
    while (rowStart != faces.end()) {
        // The reach is measured from the row's first face and does not move as faces join. For
        // faces 100 high with centres at 100, 140 and 160 it is 150: the second joins the row, the
        // third starts a new one.
        const double reach = centreY(*rowStart) + (rowStart->bottom - rowStart->top) / 2;
        // A row's first face is within its own reach, so rowEnd lies past rowStart and the loop
        // advances.
        const auto rowEnd
            = std::find_if(rowStart, faces.end(), [&](const FaceBox& face) { return centreY(face) > reach; });
        std::stable_sort(rowStart, rowEnd, [&](const FaceBox& a, const FaceBox& b) { return centreX(a) < centreX(b); });
        rowStart = rowEnd;
    }
    return faces;
}

std::vector<GreyCopy> detectionCopies(const DeviceContext& picture, int shorterSide)
{
    std::vector<GreyCopy> copies;
    std::vector<GreyCopy> turned;
    if (picture.isNull())
        return copies;
    try {
        // Room is taken here, inside the try, so that the later insertions move copies into place
        // without allocating.
        copies.reserve(1 + std::size(kTiltedSearches));
        turned.reserve(std::size(kTiltedSearches));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("no memory for the detector's copies of the picture");
    }
    GreyCopy upright = greyCopy(picture, detectionSize(picture.width(), picture.height(), shorterSide));
    const QSize tiltedSize = tiltedSearchSize(QSize(upright.width, upright.height));
    GreyCopy smaller;
    // The smaller copy is made from the picture itself, so it is not a resampling of the upright
    // copy.
    if (tiltedSize != QSize(upright.width, upright.height))
        smaller = greyCopy(picture, tiltedSize);
    // This may refer to `upright`, so `upright` can be moved into the result only after every
    // turned copy is made.
    const GreyCopy& source = smaller.pixels.empty() ? upright : smaller;
    for (const double degrees : kTiltedSearches)
        turned.push_back(turnedCopy(source, degrees));
    copies.push_back(std::move(upright));
    std::move(turned.begin(), turned.end(), std::back_inserter(copies));
    return copies;
}

std::vector<FaceBox> findFaceBoxes(const DeviceContext& picture, FaceDetector& detector, int shorterSide)
{
    std::vector<FaceBox> found;
    // A face found by a tilted search that an earlier search found too: their centres lie within half the
    // smaller face's width.
    auto addUnlessFound = [&](const FaceBox& face) {
        const double x = (face.left + face.right) / 2;
        const double y = (face.top + face.bottom) / 2;
        // Each tilted find is compared with everything kept so far, including faces from the same
        // search, and the one kept first stays. For widths of 100 and 80 the centres must lie less
        // than 40 pixels apart to count as one face.
        const bool known = std::any_of(found.begin(), found.end(), [&](const FaceBox& earlier) {
            const double reach = std::min(face.right - face.left, earlier.right - earlier.left) / 2;
            return std::hypot(x - (earlier.left + earlier.right) / 2, y - (earlier.top + earlier.bottom) / 2) < reach;
        });
        if (!known)
            found.push_back(face);
    };
    // From a grey copy's pixels to the picture's: grey pixel g covers g × width / grey width on.
    auto inPicture = [&](FaceBox face, QSize grey) {
        // Each direction has its own factor, because the copy's sides are rounded separately and
        // the two ratios can differ slightly.
        const double toX = static_cast<double>(picture.width()) / grey.width();
        const double toY = static_cast<double>(picture.height()) / grey.height();
        return FaceBox{face.left * toX, face.top * toY, face.right * toX, face.bottom * toY, face.tilt};
    };
    // A null picture must leave here: detectionCopies would return no copies, and copies.front()
    // below needs one.
    if (picture.isNull())
        return {};
    {
        // The detector gets ready on another thread while this one makes the copies.
        std::exception_ptr unprepared;
        std::optional<std::thread> preparing;
        try {
            preparing.emplace([&] {
                try {
                    detector.prepare();
                } catch (...) {
                    // An exception that left the thread's function would end the program, so it is
                    // stored here and read by this thread only after the join.
                    unprepared = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to spare: the first find() gets ready itself.
        }
        std::vector<GreyCopy> copies;
        try {
            copies = detectionCopies(picture, shorterSide);
        } catch (...) {
            // Destroying a thread that has not been joined ends the program, and the thread uses
            // variables of this block, so it is joined before the exception leaves. The copies'
            // error is then the one reported, whatever prepare() did.
            if (preparing)
                preparing->join();
            throw;
        }
        if (preparing)
            preparing->join();
        // Without a thread this is empty, and any trouble in getting ready shows up in find()
        // instead.
        if (unprepared)
            std::rethrow_exception(unprepared);
        const QSize upright(copies.front().width, copies.front().height);
        // Faces of the upright search are all kept, without the check for duplicates.
        for (const FaceBox& face : detector.find(copies.front()))
            found.push_back(inPicture(face, upright));
        // Must give the size detectionCopies turned, so both compute it from the upright copy with
        // the same function.
        const QSize tiltedSource = tiltedSearchSize(upright);
        for (std::size_t i = 0; i < std::size(kTiltedSearches); ++i) {
            const double degrees = kTiltedSearches[i];
            // The upright copy is at index 0, so the copy for tilt i is at i + 1. Boxes go from
            // the turned copy to the unturned one and then to the picture; the order matters
            // because turnedBack works in the copy's pixels.
            for (const FaceBox& face : detector.find(copies[i + 1]))
                addUnlessFound(inPicture(turnedBack(face, tiltedSource, degrees), tiltedSource));
        }
    }
    return inReadingOrder(std::move(found));
}

std::vector<FaceRectangle> findFaces(const DeviceContext& picture, FaceDetector& detector, int shorterSide)
{
    std::vector<FaceRectangle> rectangles;
    for (const FaceBox& face : findFaceBoxes(picture, detector, shorterSide))
        rectangles.push_back(coverRectangle(face, picture.width(), picture.height()));
    return rectangles;
}

void ModuleFaceDetector::open()
{
    const std::lock_guard<std::mutex> lock(opening_);
    // find_ doubles as the sign that the module is open. It is set together with prepare_ under
    // the lock, so a caller that gets past open() has both; after a failure both stay null, and
    // the next call tries again.
    if (find_ != nullptr)
        return;
    std::string reasons;
    for (const std::string& candidate : faceModuleCandidates()) {
        std::string error;
        if (void* module = openRuntimeLibrary(candidate, error)) {
            void* find = reinterpret_cast<void*>(runtimeLibraryFunction(module, kFindFacesSymbol));
            void* prepare = reinterpret_cast<void*>(runtimeLibraryFunction(module, kPrepareFacesSymbol));
            // Both functions are required; a library with only one of them is passed over, and the
            // next candidate is tried.
            if (find != nullptr && prepare != nullptr) {
                prepare_ = prepare;
                find_ = find;
                return;
            }
            error = candidate + ": has no " + kFindFacesSymbol + " or " + kPrepareFacesSymbol;
        }
        // Each candidate's reason is kept, so the final message tells why every place failed and
        // not just the last.
        reasons += error + "; ";
    }
    throw FaceDetectorMissing("the face detector cannot be loaded: " + reasons);
}

void ModuleFaceDetector::prepare()
{
    open();
    const int result = reinterpret_cast<TesslyPrepareFaces>(prepare_)();
    // Both error codes are negative, so running out of memory has to be told apart before the
    // general test.
    if (result == kTesslyFacesOutOfMemory)
        throw OutOfMemoryError("no memory for the face detector");
    if (result < 0)
        throw FaceDetectorMissing("the face detector failed");
}

std::vector<FaceBox> ModuleFaceDetector::find(const GreyCopy& grey)
{
    open();
    const auto search = reinterpret_cast<TesslyFindFaces>(find_);
    std::vector<TesslyFaceBox> boxes(1024);
    for (;;) {
        // The width is passed as the stride too, since a GreyCopy's rows follow each other without
        // padding.
        const int found = search(grey.pixels.data(), grey.width, grey.height, grey.width, boxes.data(),
                                 static_cast<int>(boxes.size()));
        if (found == kTesslyFacesOutOfMemory)
            throw OutOfMemoryError("no memory for the face search");
        if (found < 0)
            throw FaceDetectorMissing("the face detector failed");
        // The module returns how many faces it found, which can be more than it wrote. With 1500
        // found and room for 1024, the buffer grows to 1500 and the whole search runs again.
        if (static_cast<std::size_t>(found) <= boxes.size()) {
            std::vector<FaceBox> faces;
            for (int i = 0; i < found; ++i) {
                const TesslyFaceBox& box = boxes[static_cast<std::size_t>(i)];
                // The tilt stays at 0, as the detector knows nothing of the turn; turnedBack adds
                // it. The score is dropped, and only the order carries it on.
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
    // A float holds whole numbers exactly up to 16777216, so pixel positions below that are
    // unchanged.
    auto corner = [](int value) { return numberToText(static_cast<float>(value)); };
    return {corner(face.left), corner(face.top), corner(face.right), corner(face.bottom), columns, rows};
}

MosaicResult runMosaicOnFaces(PictureBox& picture, FormState& state, const std::vector<FaceRectangle>& faces,
                              const QString& columns, const QString& rows, const QLocale& locale)
{
    // A separate pass over all the faces, so that a refusal at the last one comes before the first
    // is painted. With no faces nothing is checked, not even the counts.
    for (const FaceRectangle& face : faces) {
        const MosaicResult checked = checkMosaic(faceFields(face, columns, rows), locale);
        if (checked.outcome != MosaicOutcome::Painted)
            return checked;
    }
    // These are the same fields that passed above, so the result is not looked at again.
    for (const FaceRectangle& face : faces)
        (void)runMosaic(picture, state, faceFields(face, columns, rows), locale);
    return {};
}

void FaceMarks::setFound(std::vector<FaceRectangle> faces)
{
    // An empty list is stored as well: searched() is then true, which tells a picture without
    // faces from one not yet searched.
    faces_ = std::move(faces);
    // The mark is an index into the old list and could lie outside the new one.
    marked_.reset();
}

void FaceMarks::forget()
{
    faces_.reset();
    marked_.reset();
}

const std::vector<FaceRectangle>& FaceMarks::faces() const
{
    // One shared empty list gives the reference something lasting to refer to. Otherwise it refers
    // to the stored faces, so it must not be used after setFound() or forget().
    static const std::vector<FaceRectangle> none;
    return faces_ ? *faces_ : none;
}

std::optional<FaceRectangle> FaceMarks::step(int by)
{
    if (!faces_ || faces_->empty())
        return std::nullopt;
    // Signed arithmetic is needed, as a step back from the first face goes below zero.
    const auto count = static_cast<std::ptrdiff_t>(faces_->size());
    std::ptrdiff_t next = 0;
    // The remainder of a negative number is negative, so the count is added and the remainder
    // taken again: from face 0 of 3, a step of -1 gives -1, then 2, the last face.
    if (marked_)
        next = ((static_cast<std::ptrdiff_t>(*marked_) + by) % count + count) % count;
    else
        next = by >= 0 ? 0 : count - 1;
    marked_ = static_cast<std::size_t>(next);
    return (*faces_)[*marked_];
}

} // namespace tessly
