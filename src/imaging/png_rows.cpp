#include "imaging/png_rows.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/png_direct_reader.h"
#include "imaging/png_format.h"

namespace qv::imaging {
namespace {

// Larger than any display, small enough that an interlaced image, which must be held whole, fits in memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

struct ReadState {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    std::string error;
    // The image data the file holds, for the size check before anything is allocated.
    std::uint64_t imageDataBytes = 0;
};

// The bytes of every IDAT chunk present, as far as the chunks' frames can be followed; CRCs are libpng's business.
std::uint64_t imageDataBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kFrameBytes = png::kChunkLengthBytes + png::kChunkTypeBytes + png::kChunkCrcBytes;
    std::uint64_t total = 0;
    for (std::size_t offset = png::kSignature.size(); bytes.size() > offset && bytes.size() - offset >= kFrameBytes;) {
        const std::uint8_t* chunk = bytes.data() + offset;
        const std::uint64_t length = png::readBigEndian(chunk);
        const std::uint64_t present = std::min<std::uint64_t>(length, bytes.size() - offset - kFrameBytes);
        const std::string_view type(reinterpret_cast<const char*>(chunk + png::kChunkLengthBytes),
                                    png::kChunkTypeBytes);
        if (type == "IDAT") total += present;
        if (type == "IEND" || present < length) break;
        offset += kFrameBytes + length;
    }
    return total;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    static_cast<ReadState*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->bytes.size() - state->offset < length) png_error(png, "unexpected end of file");
    std::memcpy(data, state->bytes.data() + state->offset, length);
    state->offset += length;
}

struct RowLayout {
    int channels;  // 3 or 4
    int passes;    // 7 for an interlaced image
};

// Transforms that give 8-bit RGB, or RGBA when the image has transparency, for every colour type and depth.
RowLayout requestRgb8(png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return {(type & PNG_COLOR_MASK_ALPHA) != 0 || transparency ? 4 : 3, passes};
}

// libpng reports failures by long jump back here, so this frame holds nothing that needs destruction; the row
// buffers belong to the caller.
bool readRows(png_structp png, png_infop info, const PngRowHandler& handler, std::vector<std::uint8_t>* buffer) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    // Every pixel's bits are in the inflated data once (interlaced or not), so they bound it from below.
    const std::uint64_t pixelBits = std::uint64_t{png_get_image_width(png, info)} * png_get_image_height(png, info) *
                                    png_get_bit_depth(png, info) * png_get_channels(png, info);
    const auto* state = static_cast<const ReadState*>(png_get_io_ptr(png));
    if (!png::canInflateTo(state->imageDataBytes, (pixelBits + 7) / 8)) {
        png_error(png, "the image data is too short for the size the header declares");
    }
    const auto [channels, passes] = requestRgb8(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t{width} * height > kMaxPixels) png_error(png, "image too large");
    const std::size_t stride = std::size_t{width} * channels;
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout");
    handler.onSize(static_cast<int>(width), static_cast<int>(height), channels);
    if (passes == 1) {
        buffer->resize(stride);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, buffer->data(), nullptr);
            handler.onRow(static_cast<int>(y), buffer->data());
        }
    } else {
        // Interlaced rows are complete only after the last pass.
        buffer->resize(stride * height);
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, buffer->data() + stride * y, nullptr);
        }
        for (png_uint_32 y = 0; y < height; ++y) handler.onRow(static_cast<int>(y), buffer->data() + stride * y);
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

Status readPngRows(std::span<const std::uint8_t> bytes, const PngRowHandler& handler) {
    if (readPngRowsDirectly(bytes, handler)) return {};
    ReadState state{bytes, 0, {}, imageDataBytes(bytes)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (png == nullptr) return Error("png decode: out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Error("png decode: out of memory");
    }
    png_set_read_fn(png, &state, onRead);
    // Only the pixels and a transparent colour matter here. libpng buffers a text or metadata chunk whole, at whatever
    // length its header declares, so one damaged length field asked for gigabytes; skipped chunks are only read past.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    std::vector<std::uint8_t> buffer;
    const bool read = readRows(png, info, handler, &buffer);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return Error("png decode: " + state.error);
    return {};
}

}  // namespace qv::imaging
