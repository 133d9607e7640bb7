// A PNG decoded once by libpng with errors kept as text, before the image decoder
// is given it: libpng prints its errors to stderr itself otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plindar {

// The PNG signature's length: the first bytes of every PNG file.
constexpr size_t kPngSignatureBytes = 8;

// True when `data` opens with the PNG signature.
bool HasPngSignature(const uint8_t* data, size_t size);

// How far CheckPngData reads.
enum class PngCheckDepth {
    kHeader,  // the signature and the chunks up to the image header
    kWhole,   // every row and the chunks after them, through IEND
};

struct png_check_stu {
    bool is_png = false;       // the data opens with the PNG signature
    bool header_read = false;  // the image header was read: width and height hold
    uint32_t width = 0;
    uint32_t height = 0;
    bool too_large = false;  // more than the pixels allowed: the rows were not read
    bool ok = false;         // read to the depth asked for without an error
    std::string error;       // libpng's reason when not ok and not too large
};

// Reads `size` bytes of `data` as a PNG to `depth`, with the image decoder's
// library and its default rules (CRC errors in critical chunks fail), so that
// data which passes decodes there without an error for libpng to print. Rows are
// read one at a time: memory stays at one row however large the image. Nothing
// is printed; warnings go to the diagnostic log.
png_check_stu CheckPngData(const uint8_t* data, size_t size, PngCheckDepth depth,
                           uint64_t max_pixels);

}  // namespace plindar
