// Image bytes for the logo tests, built with Qt's writer and by hand.
#include "content/logo_test_images.h"

#include <QBuffer>
#include <QImageWriter>
#include <cstdint>
#include <cstdlib>

#include "content/logo/logo_image.h"

namespace plindar::test {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kSoiBytes = 2;

// Builds a JPEG marker segment: 0xFF, the marker byte, a big-endian length that counts the payload
// plus the two length bytes, then the payload; a 12-byte payload gets length 14, written as 0x00
// 0x0E.
std::string Marker(unsigned char second, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(second), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

// Writes the low `bytes` bytes of value in the chosen order, so Word(42, 2, true) gives 0x00 0x2A
// and Word(42, 2, false) gives 0x2A 0x00.
std::string Word(uint32_t value, int bytes, bool big_endian) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

}  // namespace

std::string JpegBytes(const QImage& image, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kLogoJpegQuality);
    writer.setProgressiveScanWrite(progressive);
    // A failed write yields an empty string.
    if (!writer.write(image)) {
        return {};
    }
    return bytes.toStdString();
}

std::string ExifSegment(int orientation, bool big_endian) {
    // Header, then one directory at offset 8 with one entry and no next directory.
    const std::string tiff =
        std::string(big_endian ? "MM" : "II") + Word(42, 2, big_endian) + Word(8, 4, big_endian) +
        Word(1, 2, big_endian) + Word(kOrientationTag, 2, big_endian) +
        Word(kTypeShort, 2, big_endian) + Word(1, 4, big_endian) +
        Word(orientation, 2, big_endian) + std::string(2, '\0') + Word(0, 4, big_endian);
    // The short value sits in the first two bytes of its four-byte field, followed by two zero
    // bytes, in both byte orders.
    return ExifSegmentAround(tiff);
}

std::string ExifSegmentAround(const std::string& tiff) {
    // The explicit length keeps the two embedded NUL bytes, which a plain literal would cut off.
    return Marker(0xE1, std::string("Exif\0\0", 6) + tiff);
}

std::string AdobeSegment(int transform) {
    // "Adobe", version 100, two flag words, the transform.
    return Marker(0xEE, std::string("Adobe\0\x64\0\0\0\0", 11) + static_cast<char>(transform));
}

std::string WithSegment(const std::string& jpeg, const std::string& segment) {
    // The jpeg must hold at least kSoiBytes bytes, or substr throws std::out_of_range.
    return jpeg.substr(0, kSoiBytes) + segment + jpeg.substr(kSoiBytes);
}

// Alpha is ignored, and each channel difference may equal the tolerance.
bool NearRgb(QRgb pixel, QRgb colour, int tolerance) {
    return std::abs(qRed(pixel) - qRed(colour)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

}  // namespace plindar::test
