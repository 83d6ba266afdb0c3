// lumo-inspect atlas [--background IMAGE] [--out atlas.png]
// Builds the atlas from the embedded data (and a background), prints its size, every region and
// how long the build took, and writes the packed pixels as a PNG. The built-in skin supplies the
// skin images.

#include "tools/lumo-inspect/command.hpp"

#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"

#include <algorithm>
#include <chrono>

namespace {

// Turns the arguments into one atlas build and one JSON report. A background, when given, is
// decoded first and moved into the build. The finished atlas is then read for its regions and ink
// boxes, and the PNG is written before anything is printed. Each failure returns early with a
// message, so a document on standard output means that the requested PNG was written too.
constexpr float inspect_aspect = 16.0f / 9.0f;
constexpr std::uint32_t inspect_max_side = 8192;

int run_atlas(inspect::Args args) {
    std::optional<std::string> background_path, out_path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option given as the last argument has no value to take, so it falls through to the
        // error: a lone "--out" reports "unknown argument: --out". When an option is repeated, the
        // last value wins.
        if (args[i] == "--background" && i + 1 < args.size()) background_path = args[++i];
        else if (args[i] == "--out" && i + 1 < args.size()) out_path = args[++i];
        else return inspect::fail("unknown argument: " + args[i]);
    }
    std::optional<quillon::RgbaImage> background;
    if (background_path) {
        auto image = quillon::load_image_file(*background_path);
        if (!image) return inspect::fail(image.error().message());
        background = std::move(*image);
    }

    quillon::skin::Skin skin;  // the built-in skin
    const auto start = std::chrono::steady_clock::now();
    auto atlas = quillon::build_atlas(std::move(background), true, inspect_aspect, std::nullopt, skin,
                                      inspect_max_side, std::nullopt);
    // The clock is read before the result is checked and before sorting and PNG writing, so the
    // figure covers build_atlas alone; decoding the background came before the start.
    const double build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!atlas) return inspect::fail(atlas.error().message());

    std::vector<std::pair<quillon::AtlasKey, quillon::AtlasRegion>> regions(atlas->regions.begin(), atlas->regions.end());
    // Reading order, top to bottom and then left to right: a region at x0 50, y0 0 comes before
    // one at x0 0, y0 10.
    std::sort(regions.begin(), regions.end(), [](const auto& a, const auto& b) {
        return a.second.y0 != b.second.y0 ? a.second.y0 < b.second.y0 : a.second.x0 < b.second.x0;
    });
    inspect::Json list = inspect::Json::array();
    for (const auto& [key, r] : regions) {
        const quillon::InkRect ink = atlas->ink_or_zero(key);
        list.push_back({{"key", quillon::debug_string(key)},
                        {"rect", {r.x0, r.y0, r.x1, r.y1}},
                        {"ink", {ink.x0, ink.y0, ink.x1, ink.y1}}});
    }
    if (out_path) {
        auto written = quillon::write_png(*out_path, atlas->pixels, atlas->width, atlas->height);
        if (!written) return inspect::fail(written.error().message());
    }
    inspect::Json doc;
    doc["width"] = atlas->width;
    doc["height"] = atlas->height;
    doc["build_ms"] = build_ms;
    doc["region_count"] = regions.size();
    if (out_path) doc["out"] = *out_path;
    doc["regions"] = std::move(list);
    return inspect::print(doc);
}

const inspect::Registration atlas_registration("atlas", "[--background IMAGE] [--out atlas.png]", run_atlas);

} // namespace
