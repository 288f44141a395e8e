#include "support/png_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace qv::test {

void writePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height, std::uint32_t format,
              const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& rgbaAt) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    const unsigned channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    const bool wide = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(format) == 2;
    std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
    std::size_t at = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t rgba = rgbaAt(x, y);
            // Gray keeps the red sample; alpha is always the last sample.
            const std::uint8_t samples[4] = {static_cast<std::uint8_t>(rgba >> 24),
                                             static_cast<std::uint8_t>(rgba >> 16),
                                             static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
            for (unsigned i = 0; i < channels; ++i) {
                const std::uint8_t sample = (i + 1 == channels && channels % 2 == 0) ? samples[3] : samples[i];
                if (wide) {
                    const std::uint16_t value = sample * 257;
                    std::memcpy(&buffer[at], &value, 2);
                    at += 2;
                } else {
                    buffer[at++] = sample;
                }
            }
        }
    }
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, buffer.data(), 0, nullptr)) << image.message;
}

void writeInterlacedPng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& rgbaAt) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = &pixels[std::size_t{y} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t rgba = rgbaAt(x, y);
            for (int i = 0; i < 4; ++i) rows[y][x * 4 + i] = static_cast<std::uint8_t>(rgba >> (24 - 8 * i));
        }
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr) << file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    } else {
        ADD_FAILURE() << "cannot write " << file;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

PngPixels readPng(const std::filesystem::path& file) {
    PngPixels result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        ADD_FAILURE() << file << ": " << image.message;
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    result.format = image.format;
    image.format = PNG_FORMAT_RGBA;
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << file << ": " << image.message;
    }
    return result;
}

std::uint32_t pixelAt(const PngPixels& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace qv::test
