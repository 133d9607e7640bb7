// The JPEG marker reader: what it takes from real encoders, and hostile or odd bytes.
#include "content/logo/jpeg_frame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "content/logo_test_images.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

using test::AdobeSegment;
using test::ExifSegment;
using test::ExifSegmentAround;
using test::JpegBytes;
using test::WithSegment;

// Copied to a buffer of exactly its size, so that a read past the end is one past
// an allocation, which AddressSanitizer reports.
jpeg_frame_stu Read(const std::string& bytes) {
    // The vector holds exactly the input's bytes, so an empty string reads as a size of zero.
    const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return ReadJpegFrame(exact.data(), exact.size());
}

// Fails the current test if the bytes pass as plain. It returns the reason that
// IsPlainBaselineJpeg wrote, which the cases below compare word for word.
std::string Why(const std::string& bytes) {
    std::string why;
    EXPECT_FALSE(IsPlainBaselineJpeg(Read(bytes), &why));
    return why;
}

// One flat colour in a 32-bit RGB image, so JpegBytes encodes a three-component colour frame.
QImage Colour(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 40));
    return image;
}

// No separator is added between the fixture folder and the name, so the folder setting must
// already end with one.
std::string LogoFixture(const char* name) {
    return test::ReadWholeFile(std::string(PLINDAR_LOGO_FIXTURES) + name);
}

TEST(JpegFrame, ReadsTheFrameEncodersDeclare) {
    QImage grey(30, 10, QImage::Format_Grayscale8);
    grey.fill(128);
    struct frame_case {
        const char* what;
        std::string bytes;
        uint8_t marker;
        int width, height, components;
        JpegAdobeTransform adobe;
        bool plain;
    };
    // Only three-component baseline frames with no Adobe transform are expected to be plain.
    // Greyscale and CMYK still use marker 0xC0 (baseline) but fail, and progressive uses 0xC2.
    const frame_case cases[] = {
        {"baseline", JpegBytes(Colour(200, 40)), 0xC0, 200, 40, 3, JpegAdobeTransform::kAbsent,
         true},
        {"progressive", JpegBytes(Colour(200, 40), true), 0xC2, 200, 40, 3,
         JpegAdobeTransform::kAbsent, false},
        {"greyscale", JpegBytes(grey), 0xC0, 30, 10, 1, JpegAdobeTransform::kAbsent, false},
        {"CMYK", LogoFixture("cmyk-40x20.jpg"), 0xC0, 40, 20, 4, JpegAdobeTransform::kYCCK, false},
        {"another encoder's baseline", LogoFixture("baseline-40x20.jpg"), 0xC0, 40, 20, 3,
         JpegAdobeTransform::kAbsent, true},
    };
    // Every fixture is expected to have 8-bit samples, no Exif orientation (0) and a clean
    // end-of-image marker.
    for (const frame_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const jpeg_frame_stu frame = Read(c.bytes);
        EXPECT_TRUE(frame.scan_reached) << frame.problem;
        EXPECT_EQ(frame.frame_marker, c.marker);
        EXPECT_EQ(frame.precision, 8);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_EQ(frame.components, c.components);
        EXPECT_EQ(frame.adobe, c.adobe);
        EXPECT_EQ(frame.orientation, 0);
        EXPECT_TRUE(frame.ends_at_eoi);
        EXPECT_EQ(IsPlainBaselineJpeg(frame, nullptr), c.plain);
    }
}

TEST(JpegFrame, TheExifOrientationIsReadFromEitherByteOrderAndDistrustedWhenMalformed) {
    const std::string jpeg = JpegBytes(Colour(40, 20));
    // Builds bytes from ints, so zeros stay in the string where a literal would end at them.
    auto little = [](std::initializer_list<int> bytes) {
        std::string out;
        for (int b : bytes) {
            out += static_cast<char>(b);
        }
        return out;
    };
    // A directory of one entry at offset 8, with the entry given whole.
    auto directory = [&](const std::string& entry) {
        // A little-endian TIFF header with magic 42 and the first directory at offset 8, then an
        // entry count of 1. The given 12-byte entry follows, and four zero bytes close the chain
        // of directories.
        return little({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0}) + entry + little({0, 0, 0, 0});
    };
    struct exif_case {
        const char* what;
        std::string segments;
        int orientation;
    };
    // Tag 0x0110 with ASCII type 2 carries no orientation, giving 0. Tag 0x0112 stored as LONG
    // type 4 instead of SHORT is unreadable. A turn (3 or 6) in either of two segments is reported
    // over an as-stored 1.
    const exif_case cases[] = {
        {"turned, little-endian", ExifSegment(6), 6},
        {"turned, big-endian", ExifSegment(8, true), 8},
        {"as stored", ExifSegment(1), 1},
        {"a later segment that turns it", ExifSegment(1) + ExifSegment(3), 3},
        {"an earlier segment that turns it", ExifSegment(6) + ExifSegment(1), 6},
        {"no orientation tag",
         ExifSegmentAround(directory(little({0x10, 0x01, 2, 0, 4, 0, 0, 0, 'C', 'a', 'm', 0}))), 0},
        {"orientation as a LONG",
         ExifSegmentAround(directory(little({0x12, 0x01, 4, 0, 1, 0, 0, 0, 6, 0, 0, 0}))),
         kExifOrientationUnreadable},
        {"orientation out of range", ExifSegment(9), kExifOrientationUnreadable},
        {"orientation zero", ExifSegment(0), kExifOrientationUnreadable},
        {"directory past the end",
         ExifSegmentAround(little({'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F})),
         kExifOrientationUnreadable},
        {"more entries than bytes",
         ExifSegmentAround(little({'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x01})),
         kExifOrientationUnreadable},
        {"no byte order", ExifSegmentAround("XX*\0\x08\0\0\0"), kExifOrientationUnreadable},
        {"header cut short", ExifSegmentAround("II*"), kExifOrientationUnreadable},
        // XMP shares the marker and says nothing here.
        {"XMP", std::string("\xFF\xE1\x00\x0C", 4) + "http://ns.", 0},
    };
    for (const exif_case& c : cases) {
        SCOPED_TRACE(c.what);
        const jpeg_frame_stu frame = Read(WithSegment(jpeg, c.segments));
        ASSERT_TRUE(frame.scan_reached) << frame.problem;
        EXPECT_EQ(frame.orientation, c.orientation);
        // Plain needs no orientation or an as-stored 1. A turn or the unreadable value rules the
        // file out.
        EXPECT_EQ(IsPlainBaselineJpeg(frame, nullptr), c.orientation == 0 || c.orientation == 1);
    }
}

TEST(JpegFrame, ComponentsStoredAsRgbAreNotPlain) {
    const std::string jpeg = JpegBytes(Colour(40, 20));
    std::string rgb_ids = jpeg;
    // The first 0xFF 0xC0 pair is taken as the start of the baseline frame header.
    const size_t frame = rgb_ids.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // The component ids follow the marker, length, precision, size and count.
    rgb_ids[frame + 10] = 'R';
    // Each component takes three bytes (id, sampling, table), so the ids sit at offsets 10, 13 and
    // 16.
    rgb_ids[frame + 13] = 'G';
    rgb_ids[frame + 16] = 'B';
    EXPECT_TRUE(Read(rgb_ids).rgb_ids);
    EXPECT_EQ(Why(rgb_ids), "its colours are stored as RGB, not YCbCr");
    // Adobe transform 0 means the colours are not converted, which gives the same RGB reason as
    // the ids do.
    EXPECT_EQ(Why(WithSegment(jpeg, AdobeSegment(0))), "its colours are stored as RGB, not YCbCr");
    // An Adobe segment that says YCbCr outweighs the ids, as it does in decoders.
    EXPECT_TRUE(IsPlainBaselineJpeg(Read(WithSegment(rgb_ids, AdobeSegment(1))), nullptr));
    // Transform 2 is YCCK, which is never plain.
    EXPECT_FALSE(IsPlainBaselineJpeg(Read(WithSegment(jpeg, AdobeSegment(2))), nullptr));
}

TEST(JpegFrame, EveryCutOfAFileIsRefusedWithoutAReadPastIt) {
    const std::string whole = WithSegment(JpegBytes(Colour(40, 20)), ExifSegment(1));
    ASSERT_TRUE(IsPlainBaselineJpeg(Read(whole), nullptr));
    // Offset of the scan header. A cut shorter than scan + 4 lacks its marker or its two length
    // bytes.
    const size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Each cut from zero bytes up to one short of the whole is read through the exact-size buffer.
    for (size_t size = 0; size < whole.size(); ++size) {
        const jpeg_frame_stu frame = Read(whole.substr(0, size));
        ASSERT_FALSE(IsPlainBaselineJpeg(frame, nullptr)) << size;
        // Through the scan's header the markers are incomplete; after it the end is.
        if (size < scan + 4) {
            EXPECT_FALSE(frame.scan_reached) << size;
        } else {
            EXPECT_FALSE(frame.ends_at_eoi) << size;
        }
    }
}

TEST(JpegFrame, MalformedMarkersAreRefusedSayingWhy) {
    const std::string jpeg = JpegBytes(Colour(40, 20));
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const std::string sof = jpeg.substr(frame, 19);  // three components: 2 + 17 bytes
    // A frame length is 8 plus 3 per component: 17 for three, 20 for four. The low length byte
    // sits at frame + 3, the precision at frame + 4 and the height at frame + 5 and 6.
    std::string wrong_length = jpeg;
    wrong_length[frame + 3] = 20;  // claims four components' worth
    std::string no_height = jpeg;
    // A zero height leaves the size to a later DNL marker, which the reader refuses.
    no_height[frame + 5] = 0;
    no_height[frame + 6] = 0;
    std::string twelve_bits = jpeg;
    twelve_bits[frame + 4] = 12;
    struct bad_case {
        const char* what;
        std::string bytes;
        std::string why;
    };
    // "a segment running past the end" declares 0xFFF0 bytes in a 10-byte file. The length 0x0001
    // is below the two bytes that hold it. In "bytes after the end", trailing bytes follow the
    // final marker.
    const bad_case cases[] = {
        {"no image at all", "GIF89a", "it is not a JPEG file"},
        {"a segment running past the end", std::string("\xFF\xD8\xFF\xE0\xFF\xF0JFIF", 10),
         "its markers cannot be read: a segment's length runs past the end of the file"},
        {"a length below its own two bytes", std::string("\xFF\xD8\xFF\xE0\x00\x01\xFF\xD9", 8),
         "its markers cannot be read: a segment's length is shorter than the length itself"},
        {"an end before any scan", std::string("\xFF\xD8\xFF\xD9", 4),
         "its markers cannot be read: an out-of-place marker before the first scan"},
        {"stray bytes between segments", WithSegment(jpeg, "junk"),
         "its markers cannot be read: bytes between segments where a marker belongs"},
        {"two frame headers", WithSegment(jpeg, sof),
         "its markers cannot be read: a second frame header before the first scan"},
        {"a frame length that does not match", wrong_length,
         "its markers cannot be read: the frame header's length does not match its components"},
        {"the height left to a DNL marker", no_height, "its size is not in its frame header"},
        {"twelve-bit samples", twelve_bits, "it is not a baseline JPEG"},
        {"bytes after the end", jpeg + "PK\x03\x04",
         "it does not end with its end-of-image marker"},
    };
    // Only the reason text is checked here. Why already fails the test if any case is accepted as
    // plain.
    for (const bad_case& c : cases) {
        EXPECT_EQ(Why(c.bytes), c.why) << c.what;
    }
    // Fill bytes before a marker are allowed.
    EXPECT_TRUE(
        IsPlainBaselineJpeg(Read(jpeg.substr(0, 2) + "\xFF\xFF" + jpeg.substr(2)), nullptr));
}

}  // namespace
}  // namespace plindar
