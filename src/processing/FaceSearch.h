// SPDX-License-Identifier: MIT
#pragma once

#include "processing/CommandError.h"
#include "processing/Mosaic.h"
#include "surfaces/DeviceContext.h"

#include <QSize>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessly {

/// A grey copy of a picture, sized for the detector: one byte a pixel, rows `width` bytes apart.
struct GreyCopy {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

/// A face's box: left and top inclusive, right and bottom exclusive, in real-valued pixels. A face found
/// tilted has the box it would have upright, about the same centre, and its tilt.
struct FaceBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    /// Degrees clockwise on screen.
    double tilt = 0;
};

/// The rectangle a found face is covered by, as its corners would be written by a drag from its upper-left
/// to its lower-right corner: whole pixels inside the picture, left <= right, top <= bottom.
struct FaceRectangle {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const FaceRectangle&) const = default;
};

/// The detector could not be loaded; nothing was searched.
class FaceDetectorMissing : public CommandError {
public:
    using CommandError::CommandError;
};

/// Finds faces in a grey copy, in the copy's pixels. Throws OutOfMemoryError when the search cannot get its
/// memory and FaceDetectorMissing when there is no detector.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    /// Gets ready to search, on another thread while the copies are made: the first search builds the
    /// detector. Throws as find() does; find() also gets ready itself.
    virtual void prepare() { }
    [[nodiscard]] virtual std::vector<FaceBox> find(const GreyCopy& grey) = 0;
};

/// The detector of the module beside the program, opened on the first search and kept open.
class ModuleFaceDetector final : public FaceDetector {
public:
    void prepare() override;
    [[nodiscard]] std::vector<FaceBox> find(const GreyCopy& grey) override;

private:
    void open();

    std::mutex opening_;
    void* find_ = nullptr;
    void* prepare_ = nullptr;
};

/// Where the program looks for the detector's module, in turn: paths beside the program (where it is installed,
/// then where it is built), on Windows a DLL in the program's folder. The program links the choice of its own
/// place (FaceModuleChoice.cpp); the tests, the bench and the tools link one that names the module they were
/// built with.
[[nodiscard]] std::vector<std::string> faceModuleCandidates();

/// The shorter side that the grey copy is given: a face of 1/40 of the picture's shorter side is then about as
/// large as the smallest face the detector finds.
inline constexpr int kDetectionShorterSide = 3200;
/// The most pixels a grey copy has, so that a long panorama costs no more than a photo.
inline constexpr double kMaxDetectionPixels = 16e6;
/// The most a small picture is enlarged: a face of 32 pixels then becomes one the detector finds, and the
/// search of a small picture stays small.
inline constexpr double kMaxDetectionEnlargement = 2.5;

/// The tilts the grey copy is searched at besides upright, in degrees clockwise: the detector finds faces
/// to about 15 degrees either way of upright, so these reach faces tilted to about 45.
inline constexpr double kTiltedSearches[] = {30.0, -30.0};
/// The most pixels the canvas of a tilted search has: a tilted search of a large picture is made at a smaller
/// scale, so that its faces must be larger to be found, and the first search stays within a second.
inline constexpr double kMaxTiltedPixels = 4e6;

/// The size of the grey copy of a width × height picture, for a shorter side of `shorterSide`, within the most
/// pixels and the most enlargement.
[[nodiscard]] QSize detectionSize(int width, int height, int shorterSide = kDetectionShorterSide);

/// The picture's luma, averaged over the pixels each grey pixel covers when it is smaller, interpolated
/// between them when it is larger. Grey pixel (gx, gy) stands for the picture's pixels from gx × width /
/// size.width() to (gx + 1) × width / size.width(), and likewise down. Throws OutOfMemoryError.
[[nodiscard]] GreyCopy greyCopy(const DeviceContext& picture, QSize size);

/// The size of the copy that the tilted searches turn, for an upright copy of `upright`: the same, or smaller
/// where its canvas would pass kMaxTiltedPixels.
[[nodiscard]] QSize tiltedSearchSize(QSize upright);

/// `grey` turned by `degrees` clockwise about its centre, on the smallest canvas that holds all of it; the
/// canvas beyond the copy's edges repeats its edge pixels, so that the edge is no line the detector sees.
/// Throws OutOfMemoryError.
[[nodiscard]] GreyCopy turnedCopy(const GreyCopy& grey, double degrees);

/// A box found in the turned copy of a `grey`-sized copy as the face it is in that copy: the same size, its
/// centre turned back, its tilt the other way.
[[nodiscard]] FaceBox turnedBack(const FaceBox& box, QSize grey, double degrees);

/// The copies the search gives the detector, in turn: the upright grey copy, then each tilted search's turned
/// copy. Throws OutOfMemoryError.
[[nodiscard]] std::vector<GreyCopy> detectionCopies(const DeviceContext& picture,
                                                    int shorterSide = kDetectionShorterSide);

/// The rectangle that covers `face` (in the picture's pixels) with the forehead, the ears and the chin, also
/// of a face looking down, clipped to a width × height picture; of a tilted face, the rectangle that holds
/// that much about it, tilted with it.
[[nodiscard]] FaceRectangle coverRectangle(const FaceBox& face, int width, int height);

/// The faces in reading order: rows from the top by the boxes' centres, a face joining the row above while its
/// centre lies within half the row's first face's height of that face's centre; each row from the left.
[[nodiscard]] std::vector<FaceBox> inReadingOrder(std::vector<FaceBox> faces);

/// The detector's boxes of every face of the picture as it is, in the picture's pixels, in reading order. The
/// search's memory is released before it returns. Throws OutOfMemoryError and FaceDetectorMissing.
[[nodiscard]] std::vector<FaceBox> findFaceBoxes(const DeviceContext& picture, FaceDetector& detector,
                                                 int shorterSide = kDetectionShorterSide);

/// Every face of the picture as it is, in reading order, each as the rectangle that covers it. The search's
/// memory is released before it returns. Throws OutOfMemoryError and FaceDetectorMissing.
[[nodiscard]] std::vector<FaceRectangle> findFaces(const DeviceContext& picture, FaceDetector& detector,
                                                   int shorterSide = kDetectionShorterSide);

/// The fields that 実行 reads for `face`: its corners as a drag writes them, and the counts.
[[nodiscard]] MosaicFields faceFields(const FaceRectangle& face, const QString& columns, const QString& rows);

/// 実行 on every face in turn with the same counts. Every run is checked first: when one would stop on an
/// empty field or be refused, nothing is painted and the result says so. Throws OutOfMemoryError when a run
/// cannot get its memory; the faces before it stay covered.
[[nodiscard]] MosaicResult runMosaicOnFaces(PictureBox& picture, FormState& state,
                                            const std::vector<FaceRectangle>& faces, const QString& columns,
                                            const QString& rows, const QLocale& locale = QLocale());

/// The faces of one state of the working picture, and the one marked last.
class FaceMarks {
public:
    [[nodiscard]] bool searched() const { return faces_.has_value(); }
    void setFound(std::vector<FaceRectangle> faces);
    /// Forgets the faces: the picture changed, and the next mark searches again.
    void forget();
    [[nodiscard]] const std::vector<FaceRectangle>& faces() const;
    /// The face `by` places on from the one marked last (1 the next, -1 the previous), wrapping around; the
    /// first step forward marks the first face and the first step back the last. Nothing when none was found.
    [[nodiscard]] std::optional<FaceRectangle> step(int by);

private:
    std::optional<std::vector<FaceRectangle>> faces_;
    std::optional<std::size_t> marked_;
};

} // namespace tessly
