// Image bytes for the logo tests: JPEGs from Qt's writer, and the segments a camera
// or another encoder adds that Qt's writer does not.
#pragma once

#include <QImage>
#include <string>

namespace plindar::test {

// `image` as JPEG at the logo's quality; baseline unless `progressive`.
std::string JpegBytes(const QImage& image, bool progressive = false);

// An APP1 Exif segment whose first directory holds `orientation` (SHORT, count 1),
// in little- or big-endian TIFF.
std::string ExifSegment(int orientation, bool big_endian = false);

// An APP1 Exif segment around `tiff`, for directories made by hand.
std::string ExifSegmentAround(const std::string& tiff);

// An APP14 Adobe segment naming `transform` (0 none, 1 YCbCr, 2 YCCK).
std::string AdobeSegment(int transform);

// `jpeg` with `segment` placed right after its start-of-image marker.
std::string WithSegment(const std::string& jpeg, const std::string& segment);

// The colour a decoded pixel is near, within `tolerance` on every channel.
bool NearRgb(QRgb pixel, QRgb colour, int tolerance);

}  // namespace plindar::test
