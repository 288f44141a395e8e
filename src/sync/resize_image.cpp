#include "sync/resize_image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>

#include "core/file_access.h"
#include "core/log.h"
#include "core/path_text.h"
#include "imaging/nearest_scale.h"
#include "imaging/png_codec.h"
#include "imaging/png_rows.h"

namespace qv::sync {
namespace {

constexpr double kScale = 0.6;

double mebibytes(const std::filesystem::path& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0.0 : static_cast<double>(bytes) / 1024 / 1024;
}

}  // namespace

std::string resizedFileName(std::string_view path) {
    const auto dot = path.rfind('.');
    const auto separator = path.find_last_of("/\\");
    const bool hasExtension = dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
    const std::string_view extension = hasExtension ? path.substr(dot) : std::string_view();
    return std::string(path.substr(0, path.size() - extension.size())) + "_resized" + std::string(extension);
}

Result<std::string> ResizeImage(const std::string& path) {
    const std::filesystem::path source = pathFromText(path);
    const auto bytes = readWholeFile(source);
    if (!bytes) return wrap("failed to open image", bytes.error());
    // Decoded rows are sampled as they come, so only the shrunk image is ever held whole.
    std::optional<imaging::NearestScaler> scaler;
    int sourceWidth = 0, sourceHeight = 0;
    const auto decoded =
        imaging::readPngRows(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                             {.onSize =
                                  [&](int width, int height, int channels) {
                                      sourceWidth = width;
                                      sourceHeight = height;
                                      // Cut toward zero as a float product: 1366 x 768 gives 819 x 460.
                                      scaler.emplace(width, height, channels, static_cast<int>(width * kScale),
                                                     static_cast<int>(height * kScale));
                                  },
                              .onRow = [&](int y, const std::uint8_t* pixels) { scaler->addSourceRow(y, pixels); }});
    if (!decoded) return wrap("failed to decode image", decoded.error());
    const imaging::RgbaImage& scaled = scaler->target();

    const std::string target = resizedFileName(path);
    const std::filesystem::path targetFile = pathFromText(target);
    FileHandle file = openFile(targetFile, FileMode::write);
    if (!file) return Error("failed to create resized image: open " + target + ": " + std::strerror(errno));
    Status encoded = imaging::encodePng(scaled, file.get());
    if (std::fclose(file.release()) != 0 && encoded) encoded = Error("close " + target + ": " + std::strerror(errno));
    if (!encoded) {
        std::error_code ignored;
        std::filesystem::remove(targetFile, ignored);
        return wrap("failed to encode resized image", encoded.error());
    }

    const double sourceSize = mebibytes(source);
    const double targetSize = mebibytes(targetFile);
    const double reduction = sourceSize > 0 ? 100 * (1 - targetSize / sourceSize) : 0.0;
    log::out("📐 [RESIZE] Image resized: {}x{} → {}x{}, Size: {:.1f} MB → {:.1f} MB ({:.1f}% reduction)", sourceWidth,
             sourceHeight, scaled.width, scaled.height, sourceSize, targetSize, reduction);
    return target;
}

}  // namespace qv::sync
