// What a JPEG file's markers declare up to its first scan, read with every length checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plindar {

// The EXIF orientation of an image stored as it is shown.
constexpr int kExifOrientationAsStored = 1;
// An Exif segment whose orientation could not be read.
constexpr int kExifOrientationUnreadable = -1;

// JPEG's colour transforms as the Adobe segment names them.
enum class JpegAdobeTransform {
    kAbsent,   // no Adobe segment
    kNone,     // the components are stored as they are (RGB or CMYK)
    kYCbCr,    // three components are YCbCr
    kYCCK,     // four components are YCC and K
    kUnknown,  // any other value
};

struct jpeg_frame_stu {
    bool is_jpeg = false;       // opens with the start-of-image marker
    bool frame_read = false;    // a frame header was read before the first scan
    bool scan_reached = false;  // the markers were read through to the first scan
    uint8_t frame_marker = 0;   // the second byte of the frame's marker (0xC0 baseline)
    int precision = 0;          // bits a sample
    int width = 0;
    int height = 0;  // 0 when a later DNL marker gives it
    int components = 0;
    // The three components are named 'R', 'G' and 'B', which decoders take for RGB
    // stored without a colour transform.
    bool rgb_ids = false;
    // The orientation of the first Exif segment that says anything but "as stored";
    // 0 when no Exif segment gives one.
    int orientation = 0;
    JpegAdobeTransform adobe = JpegAdobeTransform::kAbsent;
    // The data's last bytes are the end-of-image marker: nothing rides along after
    // the image to a device that is sent the file as it is.
    bool ends_at_eoi = false;
    std::string problem;  // why the markers could not be read to the first scan
};

// Reads the markers of `size` bytes of `data` from the start of image through the
// header of the first scan; past that only the last two bytes are looked at.
jpeg_frame_stu ReadJpegFrame(const uint8_t* data, size_t size);

// True when `frame` is an image any JPEG decoder shows as its pixels are stored:
// baseline (sequential, Huffman, 8 bits), three components that hold YCbCr, its
// size in its frame header, no orientation other than "as stored", and nothing
// after its end. Otherwise `why`, when given, says what is not.
bool IsPlainBaselineJpeg(const jpeg_frame_stu& frame, std::string* why);

}  // namespace plindar
