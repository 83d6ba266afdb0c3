/*
 * Exercises the image code from encoded bytes to finished pixels: decoding, cropping, blurring,
 * rounding, enlarging, resizing and writing PNG. The helpers build tiny PNG and JPEG streams in
 * memory, so a test can hand them straight to a decoder or first store them in a shared temporary
 * directory for the file loader. Geometry tests start from an image whose red and green bytes hold
 * each pixel's column and row, so an output pixel tells where it came from. Expected values are
 * worked out by hand or by plain integer arithmetic, which makes rounding and edge handling part
 * of what is checked.
 */
#include "quillon/lib/box_blur.hpp"
#include "quillon/lib/candidates.hpp"
#include "quillon/lib/crop_to_aspect.hpp"
#include "quillon/lib/image_decode.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/lib/round_avatar.hpp"
#include "quillon/lib/upscale.hpp"
#include "quillon/skin/resize_rgba.hpp"
#include "tools/testing/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>

namespace quillon {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// ---- Encoders for test data ------------------------------------------------------------------

std::vector<std::uint8_t> encode_png(std::uint32_t w, std::uint32_t h, int colour_type, int depth,
                                     const std::vector<std::uint8_t>& raw, const std::vector<png_color>& palette = {},
                                     const std::vector<png_byte>& trns = {}) {
    // Collects the stream through a write callback instead of a file. The caller supplies raw as
    // packed rows in the layout of colour_type and depth, with h above zero, because the row
    // length is found by dividing raw.size() by h.
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // The io pointer registered with the callback is the output vector, so each block
            // libpng emits is appended in order. The vector must therefore outlive the write
            // calls.
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be attached before png_write_info, which is the call that
    // emits them ahead of the pixel data.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    // For a 2 x 1 palette image with raw {0, 1} this gives 2 bytes per row. At depths below 8 the
    // row is still whole bytes, so one 1-bit pixel takes a full byte.
    const std::size_t row = raw.size() / h;
    for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, raw.data() + y * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encode_jpeg(std::uint32_t w, std::uint32_t h, bool grey) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager goes in before jpeg_create_compress, since libjpeg reports failures
    // through it from that call onwards.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null buffer and zero size, jpeg_mem_dest makes libjpeg allocate the output itself and
    // grow it as needed. Ownership passes to the caller.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the input format must be filled in first, and the
    // quality is set afterwards or the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Every sample is 200, so one row buffer serves for all scanlines. A flat image also keeps the
    // loss from compression small enough to compare against.
    std::vector<std::uint8_t> row(w * c.input_components, 200);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (c.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before the free below; jpeg_destroy_compress does not release a
    // buffer obtained through jpeg_mem_dest.
    std::vector<std::uint8_t> out(buf, buf + size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

// Files stay behind after the test and a later write with the same name replaces the earlier
// content, so tests that need different content at the same time must use different names.
fs::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path dir = fs::temp_directory_path() / "quillon-image-test";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Red is the column and green the row, both modulo 256: column 300 reads as 44. A test that
// recovers a position from these bytes needs offsets below 256 or must apply the same cast.
RgbaImage numbered(std::uint32_t w, std::uint32_t h) {
    RgbaImage image{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
    std::uint8_t* p = image.rgba.data();
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        }
    return image;
}

// ---- Decoding --------------------------------------------------------------------------------

TEST(DecodePng, ColourTypesBecomeRgba) {
    // Each case is a single pixel, so raw is one whole row. The 16-bit cases store the high byte
    // first and expect just that byte: 0x12, 0x34 becomes 0x12. The 1-bit case uses the top bit of
    // its byte, and a set bit scales up to 255.
    struct Case {
        const char* name;
        int type, depth;
        std::vector<std::uint8_t> raw;
        std::array<std::uint8_t, 4> expected;
    } cases[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {0x40}, {0x40, 0x40, 0x40, 255}},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x80}, {0x40, 0x40, 0x40, 0x80}},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {1, 2, 3, 255}},
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34}, {0x12, 0x12, 0x12, 255}},
        {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0x80, 0x00}, {0x12, 0x12, 0x12, 0x80}},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, {1, 9, 2, 9, 3, 9}, {1, 2, 3, 255}},
        {"rgba 16", PNG_COLOR_TYPE_RGBA, 16, {1, 9, 2, 9, 3, 9, 4, 9}, {1, 2, 3, 4}},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, {0x80}, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_png_rgba(encode_png(1, 1, c.type, c.depth, c.raw));
        ASSERT_TRUE(image) << image.error().message();
        EXPECT_EQ(image->width, 1u);
        EXPECT_EQ(image->rgba, std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()));
    }
}

TEST(DecodePng, PaletteAndTransparencyAreExpanded) {
    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}};
    // The transparency list has one entry for two palette colours. Index 0 takes alpha 128, and
    // index 1, which has no entry, comes out opaque.
    auto image = decode_png_rgba(encode_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette, {128}));
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{10, 20, 30, 128, 40, 50, 60, 255}));
}

// Builds the PNG signature and a valid IHDR chunk, then stops. The size fields can claim anything
// without pixel data having to exist, which allows huge dimensions to be tried cheaply.
std::vector<std::uint8_t> png_header_only(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
    // PNG stores integers with the most significant byte first: 16384 is 0x4000 and is pushed as
    // 0, 0, 0x40, 0.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> s));
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    // The checksum covers the chunk type and its data but not the length field, which is why the
    // chunk is assembled apart from the signature and length. A wrong value here could get the
    // header rejected before its size is looked at.
    const uLong crc = crc32(0, chunk.data(), static_cast<uInt>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
    return out;
}

TEST(DecodeImages, HostileSizesAreRefusedBeforeAllocating) {
    // The sizes cover one long side with a tiny area, a large square, and a square whose byte
    // count, 4 x 10^12, does not fit in 32 bits.
    for (auto [w, h] : {std::pair{16385u, 1u}, {16384u, 16384u}, {1000000u, 1000000u}}) {
        auto image = decode_png_rgba(png_header_only(w, h));
        ASSERT_FALSE(image) << w << "x" << h;
    }
    auto ok = decode_png_rgba(png_header_only(4, 4));
    EXPECT_FALSE(ok); // no image data after the header
    // A header without pixels fails in any case, so the message is what shows that the size was
    // the cause.
    EXPECT_EQ(decode_png_rgba(png_header_only(16384, 16384)).error().root(), "image too large: 16384x16384");

    // A text chunk whose length claims 512 MiB is refused from the length, not read into a buffer.
    auto long_chunk = png_header_only(4, 4);
    // The length bytes 0x20, 0, 0, 0x19 claim 536870937 bytes of data, while only the four bytes
    // of 'Soft' follow.
    long_chunk.insert(long_chunk.end(), {0x20, 0, 0, 0x19, 't', 'E', 'X', 't', 'S', 'o', 'f', 't'});
    auto refused = decode_png_rgba(long_chunk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().root(), "a chunk runs past the end of the file");

    // A JPEG whose frame header claims 20000 x 20000.
    auto jpeg = encode_jpeg(8, 8, false);
    // After the marker FF C0 come two length bytes and one precision byte, then the height at i +
    // 5 and the width at i + 7, high byte first. 0x4E20 is 20000. The bound i + 8 keeps the last
    // patched byte inside the buffer.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0x4E;
            jpeg[i + 6] = jpeg[i + 8] = 0x20;
            break;
        }
    auto big = decode_jpeg_rgba(jpeg);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().root(), "image too large: 20000x20000");
}

TEST(DecodeJpeg, GreyAndColour) {
    auto grey = decode_jpeg_rgba(encode_jpeg(4, 2, true));
    ASSERT_TRUE(grey) << grey.error().message();
    EXPECT_EQ(grey->width, 4u);
    EXPECT_EQ(grey->height, 2u);
    // JPEG is lossy, so the sample is compared with a tolerance. Grey must still be copied
    // identically into the colour channels, which the next check compares exactly.
    EXPECT_NEAR(grey->rgba[0], 200, 2);
    EXPECT_EQ(grey->rgba[0], grey->rgba[2]);
    EXPECT_EQ(grey->rgba[3], 255);
    auto colour = decode_jpeg_rgba(encode_jpeg(3, 3, false));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->rgba.size(), 3u * 3 * 4);
    EXPECT_FALSE(decode_jpeg_rgba({}));
}

TEST(LoadImageFile, DecodesByContentWhateverTheName) {
    const auto png = encode_png(2, 2, PNG_COLOR_TYPE_RGBA, 8, std::vector<std::uint8_t>(16, 9));
    const auto jpeg = encode_jpeg(2, 2, false);
    // Each name is used once with PNG bytes and once with JPEG bytes, so about half the pairs have
    // an extension that contradicts the content. The prefixes keep the two files apart.
    for (const char* name : {"Cover.PNG", "bg.jpg", "bg.jpeg", "bg"}) {
        auto a = load_image_file(write_temp(std::string("png-") + name, png));
        ASSERT_TRUE(a) << name << ": " << a.error().message();
        EXPECT_EQ(a->rgba, std::vector<std::uint8_t>(16, 9));
        auto b = load_image_file(write_temp(std::string("jpeg-") + name, jpeg));
        ASSERT_TRUE(b) << name << ": " << b.error().message();
        EXPECT_EQ(b->width, 2u);
    }
}

TEST(LoadImageFile, RefusalsNameThePathAndBothDecoders) {
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const fs::path jpg = write_temp("bg.jpg", text);
    auto a = load_image_file(jpg);
    ASSERT_FALSE(a);
    // The message begins with the path, then gives the PNG decoder's reason, then the JPEG
    // decoder's. The .jpg extension does not remove the PNG part.
    EXPECT_THAT(a.error().message(), StartsWith(jpg.string() + ": png: "));
    EXPECT_THAT(a.error().message(), HasSubstr("; jpeg: "));

    // No test here writes a file with this name. The expected text ends in the system's wording
    // for a missing file, so it holds where that wording is used.
    const fs::path missing = fs::temp_directory_path() / "quillon-image-test" / "missing.png";
    auto b = load_image_file(missing);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().message(), "cannot read " + missing.string() + ": No such file or directory");
}

TEST(LoadImageFile, BmpAndTgaDecode) {
    // 2 x 1 BMP, 24 bits, bottom-up rows padded to 4 bytes.
    std::vector<std::uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                                     0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
    // Pixels are stored blue first, so 3, 2, 1 reads back as 1, 2, 3. Two pixels take 6 bytes and
    // the row is padded to 8, which with the 54 header bytes gives the 62 in the size field.
    auto b = load_image_file(write_temp("element.bmp", bmp));
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(b->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    // 1 x 1 uncompressed true-colour TGA with alpha, top-left origin.
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0x28, 30, 20, 10, 200};
    // The pixel bytes 30, 20, 10, 200 are blue, green, red, alpha, hence the swapped order in the
    // expected result.
    auto t = load_image_file(write_temp("element.TGA", tga));
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->rgba, (std::vector<std::uint8_t>{10, 20, 30, 200}));
}

TEST(LoadImageFile, RealImagesDecodeOrAreRefused) {
    const fs::path root = lumo::testing::fixtures_dir();
    LUMO_REQUIRE_FIXTURE(root);
    std::size_t decoded = 0, refused = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        // Going through unsigned char matters because std::tolower is undefined for negative
        // values, which a plain char can hold for bytes outside ASCII.
        for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".bmp" && ext != ".webp") continue;
        auto image = load_image_file(entry.path());
        // Either outcome is accepted for a given file. What must hold is that a decoded image has
        // exactly four bytes per pixel and that a refusal names its path.
        if (image) {
            ++decoded;
            EXPECT_EQ(image->rgba.size(), std::size_t{image->width} * image->height * 4) << entry.path();
        } else {
            ++refused;
            EXPECT_THAT(image.error().message(), StartsWith(entry.path().string() + ": ")) << entry.path();
        }
    }
    // Guards against the loop passing without having tested much, for instance if the directory
    // were nearly empty.
    EXPECT_GT(decoded, 100u);
    RecordProperty("decoded", std::to_string(decoded));
    RecordProperty("refused", std::to_string(refused));

    const fs::path samples = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Samples");
    // The extension filter above skips .wav files, so these two are loaded explicitly. One holds
    // an image despite its name and must decode; the other must be refused by both decoders.
    auto jpeg_as_wav = load_image_file(samples / "corrupt.wav");
    ASSERT_TRUE(jpeg_as_wav) << jpeg_as_wav.error().message();
    EXPECT_EQ(jpeg_as_wav->width, 560u);
    EXPECT_EQ(jpeg_as_wav->height, 420u);
    auto wav = load_image_file(samples / "blank.wav");
    ASSERT_FALSE(wav);
    EXPECT_THAT(wav.error().message(), StartsWith((samples / "blank.wav").string() + ": png: "));
    EXPECT_THAT(wav.error().message(), HasSubstr("; jpeg: "));
}

// ---- Background processing -------------------------------------------------------------------

TEST(CropToAspect, KeepsTheCentreWindow) {
    // nw and nh are the expected size, x0 and y0 the source position of the top-left pixel. For
    // 1000 x 1000 at 16:9 the height is 562.5, rounded to 563, and the offset (1000 - 563) / 2 =
    // 218.5 is cut to 218. Extreme aspects still leave one pixel, and an aspect of zero or
    // infinity leaves the image as it was.
    struct Case {
        std::uint32_t w, h;
        float aspect;
        std::uint32_t nw, nh, x0, y0;
    } cases[] = {
        {1920, 1200, 16.0f / 9, 1920, 1080, 0, 60}, {1000, 1000, 16.0f / 9, 1000, 563, 0, 218},
        {1920, 1080, 1.7778f, 1920, 1080, 0, 0},    {200, 100, 1.0f, 100, 100, 50, 0},
        {5, 100, 1000.0f, 5, 1, 0, 49},             {100, 5, 0.001f, 1, 5, 49, 0},
        {40, 30, 0.0f, 40, 30, 0, 0},               {40, 30, std::numeric_limits<float>::infinity(), 40, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.aspect));
        // Small stand-ins keep the copies cheap while testing the same arithmetic.
        RgbaImage image = numbered(c.w, c.h);
        const RgbaImage out = crop_to_aspect(image, c.aspect);
        EXPECT_EQ(out.width, c.nw);
        EXPECT_EQ(out.height, c.nh);
        ASSERT_EQ(out.rgba.size(), std::size_t{c.nw} * c.nh * 4);
        // The first output pixel carries its source column and row, so these two bytes reveal
        // where the window started.
        EXPECT_EQ(out.rgba[0], static_cast<std::uint8_t>(c.x0));
        EXPECT_EQ(out.rgba[1], static_cast<std::uint8_t>(c.y0));
    }
    EXPECT_TRUE(crop_to_aspect(RgbaImage{}, 2.0f).empty());
}

TEST(BoxBlurPass, SlidingWindowWithRepeatedEdges) {
    // Positions beyond the ends repeat the edge pixel, so a single pixel keeps its value at any
    // radius. For {255, 255, 255, 0} with radius 1, the last pixel averages 255, 0 and a repeated
    // 0, which gives 85.
    struct Case {
        std::vector<std::uint8_t> row;
        std::uint32_t radius;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {{0, 0, 255, 0, 0}, 1, {0, 85, 85, 85, 0}},
        {{200}, 1, {200}},
        {{200}, 5, {200}},
        {{10, 20}, 3, {14, 15}},          // (4x10 + 3x20) / 7 = 14.28, (3x10 + 4x20) / 7 = 15.7
        {{255, 255, 255, 0}, 1, {255, 255, 170, 85}},
    };
    for (const auto& c : cases) {
        for (bool horizontal : {true, false}) {
            const std::uint32_t n = static_cast<std::uint32_t>(c.row.size());
            std::vector<std::uint8_t> src;
            // All four channels get the same value, so a mistake in the channel stride or a
            // skipped alpha shows up as a mismatch.
            for (std::uint8_t v : c.row) src.insert(src.end(), {v, v, v, v});
            // The destination starts at 1, a value no case expects, so a pixel the pass fails to
            // write is noticed.
            std::vector<std::uint8_t> dst(src.size(), 1);
            // The same bytes serve as an n x 1 row and as a 1 x n column, so both directions must
            // give identical results.
            box_blur_pass(src, dst, horizontal ? n : 1, horizontal ? 1 : n, c.radius, horizontal);
            for (std::size_t i = 0; i < n; ++i)
                for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(dst[i * 4 + ch], c.expected[i]) << i << " h=" << horizontal;
        }
    }
}

TEST(BoxBlurPass, QuotientIsExactForEveryReachableSum) {
    // A row of k copies of one value among zeros: every window sum from 0 to 255 x window occurs
    // across values and radii; compare against integer division.
    for (std::uint32_t r : {1u, 2u, 7u, 14u, 50u, 171u}) {
        const std::uint32_t window = 2 * r + 1;
        // The zeros fill indices 0 to window - 1 and the value fills the rest, so the window
        // slides from all zeros to completely full. With r = 1 and v = 128 the sums 128, 256 and
        // 384 must give 42, 85 and 128.
        const std::uint32_t n = 2 * window + 1;
        for (int v : {1, 17, 128, 254, 255}) {
            std::vector<std::uint8_t> src(n * 4, 0);
            for (std::uint32_t i = n / 2; i < n; ++i) src[i * 4] = static_cast<std::uint8_t>(v);
            std::vector<std::uint8_t> dst(src.size());
            box_blur_pass(src, dst, n, 1, r, true);
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint32_t sum = 0;
                // Signed 64-bit positions are needed because i - r goes below zero near the left
                // edge and would wrap around in unsigned arithmetic. Clamping then repeats the
                // edge pixel, as the pass does.
                for (std::int64_t t = std::int64_t{i} - r; t <= std::int64_t{i} + r; ++t)
                    sum += src[std::clamp<std::int64_t>(t, 0, n - 1) * 4];
                ASSERT_EQ(dst[i * 4], sum / window) << "r=" << r << " v=" << v << " i=" << i;
            }
        }
    }
}

TEST(RoundAvatar, CentreSquareWithRoundedCorners) {
    RgbaImage image = numbered(300, 200);
    // The square side is the shorter one, 200, so the crop starts at column (300 - 200) / 2 = 50.
    // The corner radius is 0.25 x 200 = 50 pixels.
    const RgbaImage out = round_avatar(image, 0.25f);
    ASSERT_EQ(out.width, 200u);
    ASSERT_EQ(out.height, 200u);
    auto px = [&](int x, int y) { return &out.rgba[(y * 200 + x) * 4]; };
    EXPECT_EQ(px(0, 0)[0], 50); // taken from column 50
    EXPECT_EQ(px(0, 0)[3], 0);
    // The middle of an edge lies outside the 50-pixel corner zones, so it stays fully opaque.
    EXPECT_EQ(px(100, 0)[3], 255);
    EXPECT_EQ(px(0, 100)[3], 255);
    EXPECT_EQ(px(199, 199)[3], 0);
    // On the ramp just outside the arc: d = sqrt(2) x (50 - 14.5) - 50 + ... partly transparent.
    int partial = 0;
    for (int x = 0; x < 50; ++x)
        if (px(x, x)[3] > 0 && px(x, x)[3] < 255) ++partial;
    // Diagonal neighbours are about 1.41 pixels apart, so a ramp narrower than that step can hold
    // just one of them. Pixel 14 lies about 50.2 from the corner's centre, while 13 and 15 lie at
    // about 51.6 and 48.8.
    EXPECT_EQ(partial, 1);
}

TEST(UpscaleBackground, CoversTheTargetKeepingTheAspect) {
    const UpscaleMode fsr{UpscaleMode::Kind::Fsr1};
    // The scale is the larger of the two side ratios: 1000 x 1000 needs max(1.92, 1.08), giving
    // 1920 x 1920. For 1 x 16384 the width still reaches 1920, but the height is held at the limit
    // of 8192.
    struct Case {
        std::uint32_t w, h;
        UpscaleMode mode;
        std::uint32_t nw, nh;
    } cases[] = {
        {1280, 720, fsr, 1920, 1080}, {1000, 1000, fsr, 1920, 1920}, {1280, 720, {}, 1280, 720},
        {1920, 1080, fsr, 1920, 1080}, {2560, 1440, fsr, 2560, 1440}, {1, 16384, fsr, 1920, 8192},
    };
    for (const auto& c : cases) {
        const auto size = upscale_size(c.w, c.h, c.mode, 1920, 1080, 8192);
        // An unchanged expected size stands for no result at all: upscale_size returns a value
        // just when there is work to do.
        const bool enlarged = c.nw != c.w || c.nh != c.h;
        ASSERT_EQ(size.has_value(), enlarged) << c.w << "x" << c.h;
        if (size) {
            EXPECT_EQ(*size, (std::pair{c.nw, c.nh}));
        }
    }
    EXPECT_FALSE(upscale_size(0, 10, fsr, 1920, 1080, 8192));
    EXPECT_FALSE(upscale_size(10, 10, fsr, 0, 1080, 8192));
    // The upscaler is asked for the cover size only when the image needs enlarging.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, UpscaleMode>> asked;
    // Records each request and returns an image of the requested size filled with 7, so the test
    // sees both what was asked for and that the answer was passed on.
    const ImageUpscaler upscale = [&](RgbaImage, UpscaleMode mode, std::uint32_t w, std::uint32_t h) {
        asked.emplace_back(w, h, mode);
        return RgbaImage{std::vector<std::uint8_t>(std::size_t{w} * h * 4, 7), w, h};
    };
    const RgbaImage small = numbered(4, 4);
    const auto enlarged = upscale_background(small, fsr, 1920, 1080, 8192, upscale);
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->width, 1920u);
    EXPECT_EQ(enlarged->height, 1920u);
    EXPECT_EQ(upscale_background(small, {}, 1920, 1080, 8192, upscale), small);
    EXPECT_EQ(upscale_background(numbered(1920, 1080), fsr, 1920, 1080, 8192, upscale), numbered(1920, 1080));
    EXPECT_FALSE(upscale_background(std::nullopt, fsr, 1920, 1080, 8192, upscale));
    // Only the first of the four calls above may reach the upscaler; default mode, an image that
    // already covers the target and a missing image must all bypass it.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_tuple(1920u, 1920u, fsr));
    // Without an upscaler the image stays as it is.
    EXPECT_EQ(upscale_background(small, fsr, 1920, 1080, 8192, nullptr), small);
}

TEST(ResizeRgba, BilinearFromPixelCentres) {
    RgbaImage image{{0, 0, 0, 0, 255, 255, 255, 255}, 2, 1};
    const RgbaImage up = resize_rgba(image, 2.0f);
    ASSERT_EQ(up.width, 4u);
    ASSERT_EQ(up.height, 2u);
    // Source x = (x + 0.5) / 2 - 0.5: -0.25, 0.25, 0.75, 1.25 (clamped at the edges); 63.75
    // truncates to 63.
    EXPECT_EQ(up.rgba[0], 0);
    // A quarter of the way from 0 to 255 is 63.75, and three quarters is 191.25, cut to 191 for
    // the next pixel.
    EXPECT_EQ(up.rgba[4], 63);
    EXPECT_EQ(up.rgba[8], 191);
    EXPECT_EQ(up.rgba[12], 255);
    // 10 x 0.9 is 9, and 3 x 0.9 = 2.7 rounds to 3 rather than being cut to 2.
    const RgbaImage down = resize_rgba(numbered(10, 3), 0.9f);
    EXPECT_EQ(down.width, 9u);
    EXPECT_EQ(down.height, 3u);
    // 3 x 0.01 would round to zero, so each side is held at a minimum of one pixel.
    const RgbaImage tiny = resize_rgba(numbered(3, 3), 0.01f);
    EXPECT_EQ(tiny.width, 1u);
    EXPECT_EQ(tiny.height, 1u);
}

TEST(PushFormattedCandidate, DoubleResolutionFirst) {
    std::vector<std::string> out;
    push_formatted_candidate("hitcircle", out);
    // Comparing whole vectors checks the order as well as the names, which matters to a caller
    // that takes the first candidate it finds.
    EXPECT_EQ(out, (std::vector<std::string>{"hitcircle@2x", "hitcircle"}));
}

TEST(WritePng, RoundTripsThroughTheDecoder) {
    const RgbaImage image = numbered(5, 3);
    const fs::path path = fs::temp_directory_path() / "quillon-image-test" / "round.png";
    // The directory is created here because this test does not go through write_temp and may run
    // on its own.
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_png(path, image.rgba, image.width, image.height));
    auto back = load_image_file(path);
    ASSERT_TRUE(back);
    // PNG is lossless, so size and every byte must come back the same.
    EXPECT_EQ(*back, image);
    // An unwritable path is reported through the return value, here because the parent directory
    // does not exist.
    EXPECT_FALSE(write_png("/nonexistent-dir/x.png", image.rgba, image.width, image.height));
}

} // namespace
} // namespace quillon
