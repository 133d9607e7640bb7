// JPEG markers up to the first scan: frame header, Exif orientation and Adobe transform.
#include "content/logo/jpeg_frame.h"

#include <cstring>

namespace plindar {

namespace {

// Second bytes of the markers that matter here (each follows 0xFF).
constexpr uint8_t kMarkerTem = 0x01;
constexpr uint8_t kMarkerSof0 = 0xC0;
constexpr uint8_t kMarkerSof2 = 0xC2;
constexpr uint8_t kMarkerDht = 0xC4;
constexpr uint8_t kMarkerJpg = 0xC8;
constexpr uint8_t kMarkerDac = 0xCC;
constexpr uint8_t kMarkerSof15 = 0xCF;
constexpr uint8_t kMarkerRst0 = 0xD0;
constexpr uint8_t kMarkerRst7 = 0xD7;
constexpr uint8_t kMarkerSoi = 0xD8;
constexpr uint8_t kMarkerEoi = 0xD9;
constexpr uint8_t kMarkerSos = 0xDA;
constexpr uint8_t kMarkerApp1 = 0xE1;
constexpr uint8_t kMarkerApp14 = 0xEE;
constexpr uint8_t kMarkerPrefix = 0xFF;

// A segment's length counts its own two bytes.
constexpr size_t kLengthBytes = 2;
// Frame header: precision, height, width, component count, then three bytes each.
constexpr size_t kFrameFixedBytes = 6;
constexpr size_t kFrameBytesPerComponent = 3;
constexpr int kBaselinePrecision = 8;
constexpr int kYCbCrComponents = 3;

constexpr char kExifSignature[] = "Exif\0\0";
constexpr size_t kExifSignatureBytes = sizeof(kExifSignature) - 1;
// TIFF header: byte order, the number 42, the offset of the first directory.
constexpr size_t kTiffHeaderBytes = 8;
constexpr uint16_t kTiffMagic = 42;
constexpr size_t kIfdEntryBytes = 12;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTiffTypeShort = 3;
constexpr int kLastOrientation = 8;

constexpr char kAdobeSignature[] = "Adobe";
constexpr size_t kAdobeSignatureBytes = sizeof(kAdobeSignature) - 1;
// "Adobe", version, two flag words, then the transform byte.
constexpr size_t kAdobeTransformOffset = 11;

uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// TIFF data in the byte order its header names, read only inside its bounds.
class TiffReader {
public:
    TiffReader(const uint8_t* data, size_t size, bool little_endian)
        : data_(data), size_(size), little_(little_endian) {}

    // Written as a subtraction after checking `offset <= size_`, so `offset + bytes` is never
    // formed and cannot wrap. With size 20 and offset 18, two bytes fit and three do not.
    bool Has(size_t offset, size_t bytes) const {
        return offset <= size_ && bytes <= size_ - offset;
    }
    // U16 and U32 check no bounds; in ExifOrientation each read is covered either by the
    // eight-byte header check or by a preceding Has.
    uint16_t U16(size_t offset) const {
        const uint8_t* p = data_ + offset;
        return little_ ? static_cast<uint16_t>(p[1] << 8 | p[0])
                       : static_cast<uint16_t>(p[0] << 8 | p[1]);
    }
    uint32_t U32(size_t offset) const {
        const uint8_t* p = data_ + offset;
        return little_ ? uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]
                       : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool little_;
};

// The orientation tag of the first image directory: 0 when there is none,
// kExifOrientationUnreadable when the directory or the tag is malformed.
int ExifOrientation(const uint8_t* tiff, size_t size) {
    // Eight bytes hold the byte-order mark, the 42 and the directory offset, so the reads just
    // below stay inside.
    if (size < kTiffHeaderBytes) {
        return kExifOrientationUnreadable;
    }
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
        return kExifOrientationUnreadable;
    }
    const TiffReader reader(tiff, size, little);
    if (reader.U16(2) != kTiffMagic) {
        return kExifOrientationUnreadable;
    }
    // Offsets count from the start of the TIFF data, the byte after the Exif signature, not from
    // the JPEG file.
    const size_t directory = reader.U32(4);
    if (!reader.Has(directory, 2)) {
        return kExifOrientationUnreadable;
    }
    // Each entry is twelve bytes after the two-byte count. With the directory at 8, entry 0 starts
    // at 10 and entry 1 at 22; each is bounds-checked before it is read.
    const size_t entries = reader.U16(directory);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + i * kIfdEntryBytes;
        if (!reader.Has(entry, kIfdEntryBytes)) {
            return kExifOrientationUnreadable;
        }
        // Only the first directory is searched, and the first orientation tag in it decides the
        // result.
        if (reader.U16(entry) != kOrientationTag) {
            continue;
        }
        // One SHORT, held in the first two bytes of the value field.
        if (reader.U16(entry + 2) != kTiffTypeShort || reader.U32(entry + 4) != 1) {
            return kExifOrientationUnreadable;
        }
        // Only the values from kExifOrientationAsStored through kLastOrientation are returned; any
        // other SHORT counts as unreadable.
        const int value = reader.U16(entry + 8);
        return value >= kExifOrientationAsStored && value <= kLastOrientation
                   ? value
                   : kExifOrientationUnreadable;
    }
    // A readable directory without the tag gives 0, the same as having no Exif segment at all.
    return 0;
}

JpegAdobeTransform AdobeTransform(const uint8_t* payload, size_t size) {
    // The transform byte sits at index 11, so at least twelve payload bytes are needed. A shorter
    // segment is kUnknown, not kAbsent.
    if (size <= kAdobeTransformOffset) {
        return JpegAdobeTransform::kUnknown;
    }
    switch (payload[kAdobeTransformOffset]) {
        case 0:
            return JpegAdobeTransform::kNone;
        case 1:
            return JpegAdobeTransform::kYCbCr;
        case 2:
            return JpegAdobeTransform::kYCCK;
        default:
            return JpegAdobeTransform::kUnknown;
    }
}

// These three markers fall numerically inside the frame-marker range but are not frame headers.
bool IsFrameMarker(uint8_t marker) {
    return marker >= kMarkerSof0 && marker <= kMarkerSof15 && marker != kMarkerDht &&
           marker != kMarkerJpg && marker != kMarkerDac;
}

// These markers carry no length field, so the segment walk cannot step over them; ReadJpegFrame
// rejects them before the first scan.
bool StandsAlone(uint8_t marker) {
    return marker == kMarkerTem || (marker >= kMarkerRst0 && marker <= kMarkerRst7) ||
           marker == kMarkerSoi || marker == kMarkerEoi;
}

// Reads one frame header; false with `frame->problem` set when it is malformed.
bool ReadFrameHeader(uint8_t marker, const uint8_t* payload, size_t size, jpeg_frame_stu* frame) {
    if (frame->frame_read) {
        frame->problem = "a second frame header before the first scan";
        return false;
    }
    if (size < kFrameFixedBytes) {
        frame->problem = "the frame header is too short";
        return false;
    }
    // Safe to read because size is at least kFrameFixedBytes.
    const int components = payload[5];
    // For example, three components need exactly 6 + 3 * 3 = 15 bytes. This exact match also keeps
    // the id reads below at offsets 6, 9 and 12 inside the payload.
    if (size != kFrameFixedBytes + kFrameBytesPerComponent * components) {
        frame->problem = "the frame header's length does not match its components";
        return false;
    }
    frame->frame_read = true;
    frame->frame_marker = marker;
    frame->precision = payload[0];
    frame->height = BigEndian16(payload + 1);
    frame->width = BigEndian16(payload + 3);
    frame->components = components;
    // Each component record opens with its id byte, so the ids sit one record apart.
    frame->rgb_ids = components == kYCbCrComponents && payload[6] == 'R' &&
                     payload[6 + kFrameBytesPerComponent] == 'G' &&
                     payload[6 + 2 * kFrameBytesPerComponent] == 'B';
    return true;
}

void ReadApp1(const uint8_t* payload, size_t size, jpeg_frame_stu* frame) {
    if (size < kExifSignatureBytes ||
        std::memcmp(payload, kExifSignature, kExifSignatureBytes) != 0) {
        return;  // XMP or another application's data
    }
    const int orientation =
        ExifOrientation(payload + kExifSignatureBytes, size - kExifSignatureBytes);
    // A later segment must not hide an earlier one that turns the image.
    if (frame->orientation == 0 || frame->orientation == kExifOrientationAsStored) {
        // This rule lets a turning value win over "as stored". If one segment says 1 and a later
        // one says 6, the result is 6. If the first says 6, a later 1 leaves it at 6. An
        // unreadable -1 also sticks, because it is neither 0 nor 1.
        frame->orientation = orientation;
    }
}

void ReadApp14(const uint8_t* payload, size_t size, jpeg_frame_stu* frame) {
    if (size >= kAdobeSignatureBytes &&
        std::memcmp(payload, kAdobeSignature, kAdobeSignatureBytes) == 0 &&
        frame->adobe == JpegAdobeTransform::kAbsent) {
        frame->adobe = AdobeTransform(payload, size);
    }
}

}  // namespace

jpeg_frame_stu ReadJpegFrame(const uint8_t* data, size_t size) {
    jpeg_frame_stu frame;
    if (size < 2 || data[0] != kMarkerPrefix || data[1] != kMarkerSoi) {
        frame.problem = "no start-of-image marker";
        return frame;
    }
    frame.is_jpeg = true;
    // The end check looks only at the last two bytes and needs no parsing of the scan data.
    // Requiring four bytes keeps those two from overlapping the start-of-image marker.
    frame.ends_at_eoi =
        size >= 4 && data[size - 2] == kMarkerPrefix && data[size - 1] == kMarkerEoi;
    size_t pos = 2;
    while (true) {
        // Every pass must start on a 0xFF. Any other byte here means a segment's declared length
        // did not land on the next marker.
        if (pos >= size || data[pos] != kMarkerPrefix) {
            frame.problem = pos >= size ? "the file ends before the first scan"
                                        : "bytes between segments where a marker belongs";
            return frame;
        }
        // Any number of 0xFF may pad the space before a marker.
        while (pos < size && data[pos] == kMarkerPrefix) {
            ++pos;
        }
        if (pos >= size) {
            frame.problem = "the file ends before the first scan";
            return frame;
        }
        // A 0 after 0xFF is not a marker, so it is rejected along with the stand-alone ones.
        const uint8_t marker = data[pos++];
        if (StandsAlone(marker) || marker == 0) {
            frame.problem = "an out-of-place marker before the first scan";
            return frame;
        }
        if (size - pos < kLengthBytes) {
            frame.problem = "the file ends inside a segment";
            return frame;
        }
        // The length counts its own two bytes. For example, at pos 4 in a 20-byte file, a length
        // of 16 ends exactly at the end of the data.
        const size_t length = BigEndian16(data + pos);
        if (length < kLengthBytes) {
            frame.problem = "a segment's length is shorter than the length itself";
            return frame;
        }
        if (length > size - pos) {
            frame.problem = "a segment's length runs past the end of the file";
            return frame;
        }
        const uint8_t* payload = data + pos + kLengthBytes;
        const size_t payload_size = length - kLengthBytes;
        // Any other marker, such as tables, is stepped over unread by `pos += length` below.
        if (IsFrameMarker(marker)) {
            if (!ReadFrameHeader(marker, payload, payload_size, &frame)) {
                return frame;
            }
        } else if (marker == kMarkerApp1) {
            ReadApp1(payload, payload_size, &frame);
        } else if (marker == kMarkerApp14) {
            ReadApp14(payload, payload_size, &frame);
        } else if (marker == kMarkerSos) {
            if (!frame.frame_read) {
                frame.problem = "a scan before any frame header";
                return frame;
            }
            // The walk stops at the first scan header, so nothing after it is parsed.
            frame.scan_reached = true;
            return frame;
        }
        // Because the length includes its own two bytes, this lands on the byte after the payload.
        pos += length;
    }
}

// The checks run in order and only the first failing one is reported. For example, a progressive
// file is described as progressive, not as non-baseline.
bool IsPlainBaselineJpeg(const jpeg_frame_stu& frame, std::string* why) {
    std::string reason;
    if (!frame.is_jpeg) {
        reason = "it is not a JPEG file";
    } else if (!frame.scan_reached) {
        reason = "its markers cannot be read: " + frame.problem;
    } else if (frame.frame_marker == kMarkerSof2) {
        reason = "it is a progressive JPEG";
    } else if (frame.frame_marker != kMarkerSof0 || frame.precision != kBaselinePrecision) {
        reason = "it is not a baseline JPEG";
    } else if (frame.components != kYCbCrComponents) {
        reason = "it has " + std::to_string(frame.components) + " colour components, not 3";
    } else if (frame.adobe == JpegAdobeTransform::kNone ||
               (frame.adobe == JpegAdobeTransform::kAbsent && frame.rgb_ids)) {
        // An Adobe segment saying kYCbCr is not caught here, so it overrides component ids of 'R',
        // 'G' and 'B'.
        reason = "its colours are stored as RGB, not YCbCr";
    } else if (frame.adobe != JpegAdobeTransform::kAbsent &&
               frame.adobe != JpegAdobeTransform::kYCbCr) {
        // What reaches this branch is kYCCK or kUnknown.
        reason = "its Adobe segment names no colour transform for three components";
    } else if (frame.width == 0 || frame.height == 0) {
        // A height of 0 means a later DNL marker would give it.
        reason = "its size is not in its frame header";
    } else if (frame.orientation == kExifOrientationUnreadable) {
        reason = "its Exif orientation cannot be read";
    } else if (frame.orientation != 0 && frame.orientation != kExifOrientationAsStored) {
        // Orientation 0 (no Exif) and kExifOrientationAsStored both pass.
        reason = "its Exif orientation " + std::to_string(frame.orientation) + " turns it";
    } else if (!frame.ends_at_eoi) {
        reason = "it does not end with its end-of-image marker";
    } else {
        return true;
    }
    // When the frame passes, `why` is left untouched.
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

}  // namespace plindar
