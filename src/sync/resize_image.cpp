#include "sync/resize_image.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/log.h"
#include "imaging/nearest_scale.h"
#include "imaging/png_codec.h"

namespace qv::sync {
namespace {

constexpr double kScale = 0.6;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

Error openError(const std::string& path) { return Error("open " + path + ": " + std::strerror(errno)); }

double mebibytes(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0.0 : static_cast<double>(bytes) / 1024 / 1024;
}

Result<FileHandle> createForWriting(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return openError(path);
    FileHandle file(::fdopen(descriptor, "wb"));
    if (!file) {
        Error error = openError(path);
        ::close(descriptor);
        return error;
    }
    return file;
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
    imaging::RgbaImage scaled;
    std::uint32_t sourceWidth = 0, sourceHeight = 0;
    {
        FileHandle source(std::fopen(path.c_str(), "rbe"));
        if (!source) return wrap("failed to open image", openError(path));
        auto decoded = imaging::decodePng(source.get());
        if (!decoded) return wrap("failed to decode image", decoded.error());
        sourceWidth = decoded->width;
        sourceHeight = decoded->height;
        // Truncated toward zero, as a float product cut to an integer: 1366 x 768 gives 819 x 460.
        scaled = imaging::scaleNearest(*decoded, static_cast<std::uint32_t>(sourceWidth * kScale),
                                       static_cast<std::uint32_t>(sourceHeight * kScale));
    }

    const std::string target = resizedFileName(path);
    auto created = createForWriting(target);
    if (!created) return wrap("failed to create resized image", created.error());
    FileHandle file = std::move(*created);
    Status encoded = imaging::encodePng(file.get(), scaled);
    if (std::fclose(file.release()) != 0 && encoded) encoded = Error("close " + target + ": " + std::strerror(errno));
    if (!encoded) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        return wrap("failed to encode resized image", encoded.error());
    }

    const double sourceSize = mebibytes(path);
    const double targetSize = mebibytes(target);
    const double reduction = sourceSize > 0 ? 100 * (1 - targetSize / sourceSize) : 0.0;
    log::out("📐 [RESIZE] Image resized: {}x{} → {}x{}, Size: {:.1f} MB → {:.1f} MB ({:.1f}% reduction)", sourceWidth,
             sourceHeight, scaled.width, scaled.height, sourceSize, targetSize, reduction);
    return target;
}

}  // namespace qv::sync
