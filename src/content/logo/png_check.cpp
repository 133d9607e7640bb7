// PNG checks through libpng's own reader, with its messages caught.
#include "content/logo/png_check.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "records/diagnostic_log.h"

namespace plindar {

namespace {

// What the callbacks work with; a plain struct, since libpng leaves a failed read
// by longjmp, which must not skip a destructor.
struct png_source {
    const uint8_t* data;
    size_t size;
    size_t offset;
    char error[256];
};

png_source* SourceOf(png_structp png) {
    return static_cast<png_source*>(png_get_io_ptr(png));
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    png_source* source = SourceOf(png);
    if (length > source->size - source->offset) {
        png_error(png, "the file ends early");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// Replaces libpng's default, which prints "libpng error: ..." to stderr.
[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
    auto* source = static_cast<png_source*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof(source->error), "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void LogWarning(png_structp /*png*/, png_const_charp message) {
    WRITE_DIAGNOSTIC(DIAGNOSTIC_INFO, "libpng warning: %s", message != nullptr ? message : "");
}

// The reading itself, kept apart from anything with a destructor: a failure jumps
// back to the setjmp here. The row buffer is made before and freed after.
bool ReadPng(png_structp png, png_infop info, PngCheckDepth depth, uint64_t max_pixels,
             std::vector<png_byte>* row, png_check_stu* result) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_info(png, info);
    result->width = png_get_image_width(png, info);
    result->height = png_get_image_height(png, info);
    result->header_read = true;
    if (depth == PngCheckDepth::kHeader) {
        return true;
    }
    if (uint64_t{result->width} * result->height > max_pixels) {
        result->too_large = true;
        return false;
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row->resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < result->height; ++y) {
            png_read_row(png, row->data(), nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool HasPngSignature(const uint8_t* data, size_t size) {
    return size >= kPngSignatureBytes && png_sig_cmp(data, 0, kPngSignatureBytes) == 0;
}

png_check_stu CheckPngData(const uint8_t* data, size_t size, PngCheckDepth depth,
                           uint64_t max_pixels) {
    png_check_stu result;
    result.is_png = HasPngSignature(data, size);
    if (!result.is_png) {
        return result;
    }
    png_source source{data, size, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, KeepError, LogWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        result.error = "out of memory";
        return result;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    std::vector<png_byte> row;
    result.ok = ReadPng(png, info, depth, max_pixels, &row, &result);
    if (!result.ok && !result.too_large) {
        result.error = source.error;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace plindar
