#include "imaging/png_codec.h"

#include <fmt/core.h>
#include <png.h>

#include <string>
#include <vector>

namespace qv::imaging {
namespace {

// Larger than any display the core captures, small enough that the pixels fit in memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// libpng reports errors by long jump; the message is kept where the caller can read it after the jump.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the transforms that give 8-bit RGBA for every colour type and depth.
void requestRgba8(png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The libpng calls of one decode. Only plain data lives in this frame, so the long jump of an error skips no
// destructor; the caller owns the buffers.
bool readImage(png_structp png, png_infop info, std::FILE* file, RgbaImage* image, std::vector<png_bytep>* rows,
               std::string* failure) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    requestRgba8(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t{width} * height > kMaxPixels) {
        *failure = fmt::format("image of {}x{} pixels is too large", width, height);
        return false;
    }
    *image = RgbaImage(width, height);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = image->row(y);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

bool writeImage(png_structp png, png_infop info, std::FILE* file, const RgbaImage* image, bool opaque) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, image->width, image->height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows stay RGBA in memory; libpng drops the constant alpha byte of an opaque image as it writes.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (std::uint32_t y = 0; y < image->height; ++y) png_write_row(png, image->row(y));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool isOpaque(const RgbaImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 0xFF) return false;
    }
    return true;
}

Result<RgbaImage> decodePng(std::FILE* file) {
    std::string failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (png == nullptr) return Error("png: cannot create reader");
    png_infop info = png_create_info_struct(png);
    RgbaImage image;
    std::vector<png_bytep> rows;
    const bool read = info != nullptr && readImage(png, info, file, &image, &rows, &failure);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return Error("png: " + (failure.empty() ? std::string("cannot create reader") : failure));
    return image;
}

Status encodePng(std::FILE* file, const RgbaImage& image) {
    if (image.width == 0 || image.height == 0) {
        return Error(fmt::format("png: invalid image size: {}x{}", image.width, image.height));
    }
    std::string failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (png == nullptr) return Error("png: cannot create writer");
    png_infop info = png_create_info_struct(png);
    const bool written = info != nullptr && writeImage(png, info, file, &image, isOpaque(image));
    png_destroy_write_struct(&png, &info);
    if (!written) return Error("png: " + (failure.empty() ? std::string("cannot create writer") : failure));
    if (std::fflush(file) != 0) return Error("png: write failed");
    return {};
}

}  // namespace qv::imaging
