#include "imaging/png_direct_reader.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "imaging/png_codec.h"
#include "support/frame_files.h"
#include "support/png_files.h"
#include "support/temp_home.h"
#include "test_content.h"

namespace qv::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a handler was given.
struct ReadRows {
    int width = 0, height = 0, channels = 0;
    int sizeCalls = 0;
    Bytes pixels;  // the rows one after another
    int rows = 0;
};

PngRowHandler collect(ReadRows& read) {
    return {.onSize = [&read](int width, int height,
                              int channels) { read = {width, height, channels, read.sizeCalls + 1, {}, 0}; },
            .onRow =
                [&read](int y, const std::uint8_t* pixels) {
                    EXPECT_EQ(y, read.rows) << "rows come top to bottom";
                    read.pixels.insert(read.pixels.end(), pixels, pixels + std::size_t(read.width) * read.channels);
                    ++read.rows;
                }};
}

Bytes asBytes(const std::string& text) { return {text.begin(), text.end()}; }

// libpng's pixels of the file, in the reader's channels: RGB, or RGBA.
Bytes libpngPixels(const Bytes& png, int channels) {
    auto decoded = decodePng(png);
    EXPECT_TRUE(decoded.ok()) << decoded.error().message();
    if (!decoded) return {};
    Bytes pixels;
    for (std::size_t at = 0; at < decoded->pixels.size(); at += 4) {
        pixels.insert(pixels.end(), decoded->pixels.begin() + at, decoded->pixels.begin() + at + channels);
    }
    return pixels;
}

// Reads directly and compares every pixel with libpng's.
void expectReadDirectlyAsLibpngReads(const Bytes& png, int channels, const std::string& label) {
    ReadRows read;
    ASSERT_TRUE(readPngRowsDirectly(png, collect(read))) << label;
    EXPECT_EQ(read.sizeCalls, 1) << label;
    EXPECT_EQ(read.channels, channels) << label;
    EXPECT_EQ(read.rows, read.height) << label;
    EXPECT_TRUE(read.pixels == libpngPixels(png, channels)) << label;
}

TEST(PngDirectReader, ReadsEveryKindOfContentAsLibpngDoes) {
    struct Case {
        std::string kind;
        int width, height;
        std::uint8_t alpha;
    };
    for (const auto& c : std::vector<Case>{{"noise", 61, 40, 0xFF},
                                           {"gradient", 257, 33, 0xFF},
                                           {"text", 200, 60, 0xFF},
                                           {"flat", 50, 20, 0xFF},
                                           {"noise", 1, 9, 0xFF},
                                           {"gradient", 9, 1, 0xFF},
                                           {"flat", 1, 1, 0xFF},
                                           {"noise", 33, 17, 0x80},
                                           {"gradient", 5, 70, 0x00},
                                           {"text", 99, 3, 0x40}}) {
        const std::string label = fmt::format("{} {}x{} alpha {}", c.kind, c.width, c.height, c.alpha);
        auto png = encodePngToBytes(test::content(c.kind, c.width, c.height, c.alpha));
        ASSERT_TRUE(png.ok()) << label;
        expectReadDirectlyAsLibpngReads(asBytes(*png), c.alpha == 0xFF ? 3 : 4, label);
    }
}

// Files of other writers: the benchmark frames (many image data chunks and ancillary chunks), and libpng's own RGB
// and RGBA files with its 8 KiB chunks and filter choices.
TEST(PngDirectReader, ReadsOtherWritersFilesAsLibpngDoes) {
    test::TempHome home;
    for (const auto& [format, channels] : {std::pair{PNG_FORMAT_RGB, 3}, std::pair{PNG_FORMAT_RGBA, 4}}) {
        const auto file = home.path() / "libpng.png";
        test::writePng(file, 301, 97, format, [](std::uint32_t x, std::uint32_t y) {
            return (x * 2654435761u ^ y * 40503u) | (x % 7 == 0 ? 0x80u : 0xFFu);
        });
        const std::string bytes = test::readFile(file);
        expectReadDirectlyAsLibpngReads(asBytes(bytes), channels, fmt::format("libpng, {} channels", channels));
    }
    for (const auto& frame : test::frameFiles(QV_BENCH_FRAMES)) {
        expectReadDirectlyAsLibpngReads(asBytes(test::readFile(frame)), 3, frame.filename().string());
    }
}

// A PNG taken apart into its chunks and put together again with fresh CRCs, to make broken files.
struct Chunk {
    std::string type;
    Bytes data;
};

std::vector<Chunk> chunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

void appendBigEndian(Bytes& to, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes assemble(const std::vector<Chunk>& chunks) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& chunk : chunks) {
        appendBigEndian(png, static_cast<std::uint32_t>(chunk.data.size()));
        Bytes typed(chunk.type.begin(), chunk.type.end());
        typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
        png.insert(png.end(), typed.begin(), typed.end());
        appendBigEndian(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }
    return png;
}

Chunk& chunkNamed(std::vector<Chunk>& chunks, const std::string& type) {
    return *std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& chunk) { return chunk.type == type; });
}

void setSize(std::vector<Chunk>& chunks, std::uint32_t width, std::uint32_t height) {
    Bytes& header = chunkNamed(chunks, "IHDR").data;
    Bytes sizes;
    appendBigEndian(sizes, width);
    appendBigEndian(sizes, height);
    std::copy(sizes.begin(), sizes.end(), header.begin());
}

// Image data of 4 x 2 RGB pixels whose second row names the given filter type.
Bytes imageDataWithFilter(std::uint8_t type) {
    Bytes rows(2 * (1 + 12), 0x11);
    rows[0] = 0;
    rows[13] = type;
    Bytes deflated(compressBound(static_cast<uLong>(rows.size())));
    uLongf length = deflated.size();
    compress(deflated.data(), &length, rows.data(), static_cast<uLong>(rows.size()));
    deflated.resize(length);
    return deflated;
}

// Broken files: the direct reader leaves each to libpng without touching the handler, and the whole reader either
// reports libpng's error or, where libpng tolerates the fault, reads what libpng reads.
TEST(PngDirectReader, LeavesBrokenFilesToLibpngWithoutDeliveringAnything) {
    const Bytes valid = asBytes(*encodePngToBytes(test::content("noise", 40, 30)));
    struct Case {
        std::string fault;
        std::function<Bytes()> make;
        bool libpngFails;
    };
    const auto edited = [&valid](std::function<void(std::vector<Chunk>&)> edit) {
        return [&valid, edit] {
            auto chunks = chunksOf(valid);
            edit(chunks);
            return assemble(chunks);
        };
    };
    const auto corruptCrcOf = [&valid](const std::string& type) {
        return [&valid, type] {
            Bytes png = valid;
            const auto at = std::search(png.begin(), png.end(), type.begin(), type.end()) - png.begin();
            const std::size_t length =
                std::size_t{png[at - 4]} << 24 | png[at - 3] << 16 | png[at - 2] << 8 | png[at - 1];
            png[at + 4 + length] ^= 0x01;
            return png;
        };
    };
    std::vector<Case> cases = {
        {"not a PNG", [] { return asBytes("not a png at all"); }, true},
        {"empty", [] { return Bytes(); }, true},
        {"bad CRC in the header", corruptCrcOf("IHDR"), true},
        {"bad CRC in the image data", corruptCrcOf("IDAT"), true},
        {"short image data", edited([](auto& chunks) { chunkNamed(chunks, "IDAT").data.resize(100); }), true},
        {"wrong checksum of the image data", edited([](auto& chunks) { chunkNamed(chunks, "IDAT").data.back() ^= 1; }),
         true},
        {"taller than its data", edited([](auto& chunks) { setSize(chunks, 40, 31); }), true},
        {"wider than its data", edited([](auto& chunks) { setSize(chunks, 41, 30); }), true},
        {"huge declared size", edited([](auto& chunks) { setSize(chunks, 1'000'000, 1'000'000); }), true},
        {"large declared size beside little data", edited([](auto& chunks) { setSize(chunks, 7680, 4320); }), true},
        {"zero width", edited([](auto& chunks) { setSize(chunks, 0, 30); }), true},
        {"unknown filter type", edited([](auto& chunks) {
             setSize(chunks, 4, 2);
             chunkNamed(chunks, "IDAT").data = imageDataWithFilter(5);
         }),
         true},
        {"no end chunk", edited([](auto& chunks) { chunks.pop_back(); }), true},
        {"no image data",
         edited([](auto& chunks) { std::erase_if(chunks, [](const Chunk& c) { return c.type == "IDAT"; }); }), true},
        {"header not first", edited([](auto& chunks) { std::swap(chunks[0], chunks[1]); }), true},
        {"unknown critical chunk", edited([](auto& chunks) {
             chunks.insert(chunks.begin() + 1, {"ABCD", {1, 2}});
         }),
         true},
        {"shorter than its data", edited([](auto& chunks) { setSize(chunks, 40, 29); }), false},
        // A length field damaged to announce 2 GB: read past, never held.
        {"huge chunk length",
         [&valid] {
             auto chunks = chunksOf(valid);
             chunks.insert(chunks.begin() + 1, {"tEXt", asBytes("Software")});
             Bytes png = assemble(chunks);
             png[33] = 0x7F;
             return png;
         },
         true},
    };
    for (std::size_t cut : {8u, 20u, 33u, 41u, 100u}) {
        cases.push_back({fmt::format("truncated to {} bytes", cut),
                         [&valid, cut] { return Bytes(valid.begin(), valid.begin() + cut); }, true});
    }
    cases.push_back({"truncated by one byte", [&valid] { return Bytes(valid.begin(), valid.end() - 1); }, true});

    for (const auto& c : cases) {
        const Bytes png = c.make();
        ReadRows read;
        EXPECT_FALSE(readPngRowsDirectly(png, collect(read))) << c.fault;
        EXPECT_EQ(read.sizeCalls, 0) << c.fault;
        EXPECT_EQ(read.rows, 0) << c.fault;

        ReadRows whole;
        const Status status = readPngRows(png, collect(whole));
        if (c.libpngFails) {
            ASSERT_FALSE(status.ok()) << c.fault;
            EXPECT_TRUE(status.error().message().starts_with("png decode: "))
                << c.fault << ": " << status.error().message();
        } else {
            EXPECT_TRUE(status.ok()) << c.fault;
        }
    }
}

// A damaged file declaring far more pixels than its image data can inflate to is refused by both readers before the
// handler hears of a size, so nothing of that size is ever allocated (a 69-byte file once declared 16384 x 16384).
TEST(PngRows, RefusesADeclaredSizeItsImageDataCannotHoldBeforeAnythingIsAllocated) {
    test::TempHome home;
    const auto file = home.path() / "gray.png";
    test::writePng(file, 21, 13, PNG_FORMAT_GRAY, [](std::uint32_t x, std::uint32_t y) { return (x ^ y) << 8; });
    struct Case {
        std::string name;
        Bytes png;
        std::uint32_t width, height;
        std::size_t imageData;
    };
    for (const auto& c : std::vector<Case>{
             {"69-byte RGB file", asBytes(*encodePngToBytes(test::content("noise", 40, 30))), 16384, 16384, 12},
             {"RGB within the direct reader's pixel cap", asBytes(*encodePngToBytes(test::content("noise", 40, 30))),
              5000, 5000, 64},
             {"gray file read by libpng", asBytes(test::readFile(file)), 16384, 16384, 40},
         }) {
        auto chunks = chunksOf(c.png);
        setSize(chunks, c.width, c.height);
        chunkNamed(chunks, "IDAT").data.resize(c.imageData);
        const Bytes damaged = assemble(chunks);
        ReadRows read;
        const Status status = readPngRows(damaged, collect(read));
        ASSERT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.error().message(), "png decode: the image data is too short for the size the header declares")
            << c.name;
        EXPECT_EQ(read.sizeCalls, 0) << c.name;
    }
}

// Layouts other than 8-bit RGB or RGBA without interlacing, and RGB with a transparent colour, are libpng's.
TEST(PngDirectReader, LeavesOtherLayoutsToLibpng) {
    test::TempHome home;
    const auto colour = [](std::uint32_t x, std::uint32_t y) { return ((x * 40503u) << 8 ^ y << 16) | 0xFFu; };
    struct Layout {
        std::string name;
        Bytes png;
        int channels;  // as the whole reader delivers the rows
    };
    std::vector<Layout> layouts;
    struct Stored {
        std::string name;
        std::uint32_t format;
        int channels;
    };
    for (const auto& stored : std::vector<Stored>{{"gray", PNG_FORMAT_GRAY, 3},
                                                  {"gray with alpha", PNG_FORMAT_GA, 4},
                                                  {"16-bit", PNG_FORMAT_LINEAR_RGB, 3}}) {
        const auto file = home.path() / "layout.png";
        test::writePng(file, 21, 13, stored.format, colour);
        layouts.push_back({stored.name, asBytes(test::readFile(file)), stored.channels});
    }
    const auto interlaced = home.path() / "interlaced.png";
    test::writeInterlacedPng(interlaced, 21, 13, colour);
    layouts.push_back({"interlaced", asBytes(test::readFile(interlaced)), 4});
    auto chunks = chunksOf(asBytes(*encodePngToBytes(test::content("text", 21, 13))));
    chunks.insert(chunks.begin() + 1, {"tRNS", {0, 0x20, 0, 0x20, 0, 0x20}});
    layouts.push_back({"transparent colour", assemble(chunks), 4});

    for (const auto& layout : layouts) {
        ReadRows direct, whole;
        EXPECT_FALSE(readPngRowsDirectly(layout.png, collect(direct))) << layout.name;
        EXPECT_EQ(direct.sizeCalls, 0) << layout.name;
        const Status status = readPngRows(layout.png, collect(whole));
        ASSERT_TRUE(status.ok()) << layout.name << ": " << status.error().message();
        EXPECT_EQ(whole.channels, layout.channels) << layout.name;
        EXPECT_EQ(whole.rows, 13) << layout.name;
    }
}

}  // namespace
}  // namespace qv::imaging
