#include "imaging/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace qv::imaging {
namespace {

struct WriteState {
    std::FILE* file = nullptr;  // one of these two receives the bytes
    std::string* bytes = nullptr;
    std::string error;
};

void onError(png_structp png, png_const_charp message) {
    static_cast<WriteState*>(png_get_error_ptr(png))->error = message;
    // Returning lets libpng jump back to the setjmp of encodeRows.
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    if (state->bytes != nullptr) {
        state->bytes->append(reinterpret_cast<const char*>(data), length);
    } else if (std::fwrite(data, 1, length, state->file) != length) {
        png_error(png, "write failed");
    }
}

void onFlush(png_structp png) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    if (state->file != nullptr && std::fflush(state->file) != 0) png_error(png, "flush failed");
}

bool isOpaque(const RgbaImage& image) {
    const std::uint8_t* pixel = image.pixels.data();
    const std::uint8_t* end = pixel + image.pixels.size();
    std::uint8_t alpha = 0xFF;
    for (pixel += 3; pixel < end; pixel += 4) alpha &= *pixel;
    return alpha == 0xFF;
}

// libpng reports failures by longjmp back here, so this frame holds nothing that needs destruction.
bool encodeRows(png_structp png, png_infop info, const RgbaImage& image, bool opaque, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screen content (flat areas, text, smooth gradients) comes out smaller and about twice as fast without row
    // filters than with libpng's adaptive choice; zlib keeps its default level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // RGB rows are read straight from the RGBA pixels, skipping the fourth byte.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

Status encode(const RgbaImage& image, WriteState& state) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != image.stride() * image.height) {
        return Error("png encode: image has no pixels or a wrong size");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.row(y));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (png == nullptr) return Error("png encode: out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return Error("png encode: out of memory");
    }
    png_set_write_fn(png, &state, onWrite, onFlush);
    const bool written = encodeRows(png, info, image, isOpaque(image), rows.data());
    png_destroy_write_struct(&png, &info);
    if (!written) return Error("png encode: " + state.error);
    return {};
}

Result<RgbaImage> finishDecode(png_image& header) {
    header.format = PNG_FORMAT_RGBA;
    RgbaImage image(static_cast<int>(header.width), static_cast<int>(header.height));
    if (!png_image_finish_read(&header, nullptr, image.pixels.data(), 0, nullptr)) {
        const std::string message = header.message;
        png_image_free(&header);
        return Error("png decode: " + message);
    }
    return image;
}

}  // namespace

Status encodePng(const RgbaImage& image, std::FILE* out) {
    WriteState state;
    state.file = out;
    return encode(image, state);
}

Result<std::string> encodePngToBytes(const RgbaImage& image) {
    std::string bytes;
    WriteState state;
    state.bytes = &bytes;
    if (auto status = encode(image, state); !status) return status.error();
    return bytes;
}

Result<RgbaImage> decodePng(std::span<const std::uint8_t> bytes) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, bytes.data(), bytes.size())) {
        return Error(std::string("png decode: ") + header.message);
    }
    return finishDecode(header);
}

Result<RgbaImage> decodePngFile(const std::filesystem::path& file) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&header, file.c_str())) {
        return Error("png decode " + file.string() + ": " + header.message);
    }
    return finishDecode(header);
}

}  // namespace qv::imaging
