#include "sync/resize_image.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/log.h"
#include "imaging/nearest_scale.h"
#include "imaging/png_codec.h"
#include "imaging/png_rows.h"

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

Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "rbe"));
    if (!file) return openError(path);
    // Read in one piece when the size is known: growing the buffer chunk by chunk copied a large file several times.
    struct stat status {};
    std::vector<std::uint8_t> bytes;
    if (::fstat(::fileno(file.get()), &status) == 0 && status.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    std::uint8_t chunk[1 << 16];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + read);
    if (std::ferror(file.get())) return Error("read " + path + ": " + std::strerror(errno));
    return bytes;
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
    auto bytes = readWholeFile(path);
    if (!bytes) return wrap("failed to open image", bytes.error());
    // Decoded rows are sampled as they come, so only the shrunk image is ever held whole.
    std::optional<imaging::NearestScaler> scaler;
    int sourceWidth = 0, sourceHeight = 0;
    const auto decoded = imaging::readPngRows(
        *bytes, {.onSize =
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
    auto created = createForWriting(target);
    if (!created) return wrap("failed to create resized image", created.error());
    FileHandle file = std::move(*created);
    Status encoded = imaging::encodePng(scaled, file.get());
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
