#include <png.h>

#include <cerrno>
#include <cstring>

#include "core/file_access.h"
#include "core/path_text.h"
#include "imaging/png_codec.h"

namespace qv::imaging {
namespace {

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
    // Opened here rather than by libpng, which would take the name in the ANSI code page on Windows.
    const FileHandle opened = openFile(file, FileMode::read);
    if (!opened) return Error("png decode " + pathText(file) + ": " + std::strerror(errno));
    if (!png_image_begin_read_from_stdio(&header, opened.get())) {
        return Error("png decode " + pathText(file) + ": " + header.message);
    }
    return finishDecode(header);
}

}  // namespace qv::imaging
