// lumo-inspect upscale IN.png --mode TEXT [--quality Q] (--size WxH | --cover WxH) --out OUT.png
// Enlarges an image on the off-screen GPU as the renderer does: the mode and quality joined and
// parsed like the settings, to exactly WxH or to the size a background takes to cover a WxH
// screen. Prints the mode, the sizes, whether the image came back unchanged, the Anime4K stages
// with the network sizes asked and run, and the milliseconds of the round trip.

#include "tools/lumo-inspect/command.hpp"

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/lib/upscale.hpp"
#include "sablemere/render/anime4k_chain.hpp"
#include "sablemere/render/upscale_image.hpp"

#include <charconv>
#include <chrono>

namespace {

using inspect::Json;

constexpr std::string_view kUsage = "IN.png --mode TEXT [--quality Q] (--size WxH | --cover WxH) --out OUT.png";

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_size(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    std::uint32_t w = 0, h = 0;
    const auto a = std::from_chars(text.data(), text.data() + x, w);
    const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    if (a.ec != std::errc{} || a.ptr != text.data() + x || b.ec != std::errc{} || b.ptr != text.data() + text.size() ||
        w == 0 || h == 0)
        return std::nullopt;
    return std::pair{w, h};
}

Json size_json(std::uint32_t w, std::uint32_t h) { return Json{{"width", w}, {"height", h}}; }

int run_upscale(inspect::Args args) {
    std::optional<std::string> in, out, mode_text;
    std::string quality = "m";
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size, cover;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--mode" && has_value) {
            mode_text = args[++i];
        } else if (a == "--quality" && has_value) {
            quality = args[++i];
        } else if ((a == "--size" || a == "--cover") && has_value) {
            auto parsed = parse_size(args[++i]);
            if (!parsed) return inspect::fail(a + " wants WxH with both sides above 0, got " + args[i]);
            (a == "--size" ? size : cover) = parsed;
        } else if (a == "--out" && has_value) {
            out = args[++i];
        } else if (!in && !a.starts_with("--")) {
            in = a;
        } else {
            return inspect::fail("unknown argument: " + a);
        }
    }
    if (!in || !out || !mode_text || size.has_value() == cover.has_value())
        return inspect::fail("usage: upscale " + std::string(kUsage));

    auto loaded = quillon::load_image_file(*in);
    if (!loaded) return inspect::fail(loaded.error().message());
    const quillon::UpscaleMode mode = quillon::UpscaleMode::parse(quillon::join_upscale_text(*mode_text, quality));

    auto surface = lumo::gpu::OffscreenSurface::open();
    if (!surface) return inspect::fail("off-screen GPU: " + surface.error().message());
    lumo::gpu::Device& device = (*surface)->device();

    const std::uint32_t source_w = loaded->width, source_h = loaded->height;
    std::pair<std::uint32_t, std::uint32_t> target{source_w, source_h};
    if (size) {
        target = *size;
    } else if (auto covered = quillon::upscale_size(source_w, source_h, mode, cover->first, cover->second,
                                                    device.max_texture_size())) {
        target = *covered;
    }

    const std::uint8_t* source_bytes = loaded->rgba.data();
    const auto start = std::chrono::steady_clock::now();
    quillon::RgbaImage result =
        sablemere::render::upscale_image(device, std::move(*loaded), mode, target.first, target.second);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool unchanged = result.rgba.data() == source_bytes;

    if (auto written = quillon::write_png(*out, result.rgba, result.width, result.height); !written)
        return inspect::fail(written.error().message());

    Json networks = nullptr;
    if (mode.kind == quillon::UpscaleMode::Kind::Anime4k) {
        networks = Json::array();
        for (const auto& s : sablemere::render::anime4k_stages(mode.preset, mode.size))
            networks.push_back(Json{{"stage", sablemere::render::to_string(s.stage)},
                                    {"asked", quillon::to_string(s.asked)},
                                    {"run", quillon::to_string(s.run)}});
    }
    return inspect::print(Json{{"mode", quillon::to_string(mode)},
                               {"source", size_json(source_w, source_h)},
                               {"target", size_json(target.first, target.second)},
                               {"unchanged", unchanged},
                               {"networks", networks},
                               {"gpu_ms", ms},
                               {"out", *out}});
}

const inspect::Registration upscale_registration("upscale", kUsage, run_upscale);

} // namespace
