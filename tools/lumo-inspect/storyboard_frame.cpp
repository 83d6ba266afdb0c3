// lumo-inspect storyboard-frame PATH --at MS [--size WxH] [--passing 0|1] [--dim D] [--out PNG]
// What the renderer does with a storyboard at load, then one redraw at MS: the prepared
// storyboard (PATH read as by storyboard-prepare), for a .osu the automatic play's trigger
// events against one shared budget, an atlas with storyboard slots of the given size, an
// off-screen renderer, the layer with its video prewarmed at MS and its preload (2 s deadlines).
// Prints both passes' draw lists, the texture table and the video's state; --out writes the main
// region under the overlay region, on opaque black.

#include "tools/lumo-inspect/command.hpp"

#include "platform/gpu/offscreen_surface.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/num.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/render/renderer.hpp"
#include "quillon/storyboard/trigger_events.hpp"
#include "sablemere/storyboard/layer.hpp"
#include "sablemere/storyboard/loading.hpp"
#include "tarnwick/beatmap.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using inspect::Json;
using inspect::number;
using Clock = std::chrono::steady_clock;

// Loads a storyboard, draws it once off screen and reports what was drawn, with timings and
// textures. The handler installs a log sink to collect missing texture names, prepares the
// storyboard, resolves its triggers, and only then hands it to the layer, which takes it over by
// move. Atlas, surface, renderer and layer are built in that order because each later step uses
// the earlier ones. Video and textures are loaded ahead of the timed draw. The pixels read back
// from the atlas are composited only when an output image is asked for.
int run_storyboard_frame(inspect::Args args);

const inspect::Registration storyboard_frame_registration(
    "storyboard-frame", "PATH --at MS [--size WxH] [--passing 0|1] [--dim D] [--out PNG]", run_storyboard_frame);

// The names the texture store reports missing, in order.
class MissingNames final : public lumo::log::Sink {
public:
    // The level is ignored and only the texture store's target is let through, so other log
    // messages are not collected while this sink is set.
    bool enabled(lumo::log::Level, std::string_view target) const override {
        return target == sablemere::render::texture_log_target;
    }
    void write(lumo::log::Level, std::string_view, std::string_view message) override {
        // Has to match the start of the store's message byte for byte. If that wording changes,
        // names just stays empty and no error shows it.
        constexpr std::string_view prefix = "缺少贴图: ";
        if (message.starts_with(prefix)) names.emplace_back(message.substr(prefix.size()));
    }
    std::vector<std::string> names;
};

// Picks the loader by extension. For a script the given text is the storyboard itself; for
// anything else the text only yields the background name, and the folder loader gets the path. An
// empty result from either loader is passed on to the caller.
std::optional<sablemere::storyboard::PreparedStoryboard> prepare(const fs::path& file, const std::string& text) {
    // A bare file name has an empty parent path, so the current directory is named explicitly.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (file.extension() == ".osb") {
        // Captures the folder by value, so the resolver does not depend on this function's locals.
        auto resolver = [folder](std::string_view name) -> std::optional<fs::path> {
            std::string n(name);
            // Scripts may write backslashes. They are turned before the check, so the name that is
            // checked is the same one that is joined to the folder.
            std::replace(n.begin(), n.end(), '\\', '/');
            // Must come before the join: for an absolute name, operator/ would drop the folder and
            // use the name alone.
            if (!sablemere::render::safe_relative_name(n)) return std::nullopt;
            // With an error code, is_regular_file answers false on a file system error instead of
            // throwing.
            std::error_code ec;
            if (fs::is_regular_file(folder / n, ec)) return folder / n;
            return std::nullopt;
        };
        return sablemere::storyboard::load_from_provider("", text, std::nullopt, resolver, std::nullopt,
                                                         sablemere::render::TextureStore::from_folder(folder));
    }
    const auto beatmap = tarnwick::parse_beatmap(text);
    // A beatmap that does not parse is no failure here: the loader then runs without a background
    // name. The string must outlive the call below, which is given only a view of it.
    std::optional<std::string> background;
    if (beatmap) background = beatmap->background;
    return sablemere::storyboard::load_from_folder(
        file, background ? std::optional<std::string_view>(*background) : std::nullopt, std::nullopt);
}

Json draw_list(const std::vector<sablemere::render::SpriteDraw>& draws) {
    Json list = Json::array();
    for (const auto& d : draws) {
        const auto& i = d.instance;
        list.push_back({{"texture", d.texture},
                        {"pos", {number(i.pos[0]), number(i.pos[1])}},
                        {"size", {number(i.size[0]), number(i.size[1])}},
                        {"anchor", {i.anchor[0], i.anchor[1]}},
                        {"rotation", number(i.rotation)},
                        {"color", {number(i.color[0]), number(i.color[1]), number(i.color[2]), number(i.color[3])}},
                        {"flip", {i.flip[0], i.flip[1]}},
                        {"additive", d.additive}});
    }
    return list;
}

// The region's premultiplied pixels out of the atlas, row by row.
std::vector<std::uint8_t> region_pixels(const std::vector<std::uint8_t>& atlas, std::uint32_t atlas_width,
                                        const sablemere::render::SubRect& r, std::uint32_t w, std::uint32_t h) {
    // Starts out transparent. The loops stop at the smaller of the wanted and the real region
    // size, so whatever a smaller region does not cover stays 0 and nothing beyond the region is
    // read.
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4, 0);
    // Four bytes a pixel. In an atlas 1000 wide with the region at x 10, y 20, channel 1 of pixel
    // x 3, y 2 is read from ((20 + 2) * 1000 + 10 + 3) * 4 + 1 = 88053. With w 427 it goes to (2 *
    // 427 + 3) * 4 + 1 = 3429.
    for (std::uint32_t y = 0; y < std::min(h, r.height); ++y)
        for (std::uint32_t x = 0; x < std::min(w, r.width); ++x)
            for (int c = 0; c < 4; ++c)
                out[(std::size_t{y} * w + x) * 4 + c] = atlas[((std::size_t{r.y} + y) * atlas_width + r.x + x) * 4 + c];
    return out;
}

int run_storyboard_frame(inspect::Args args) {
    std::optional<std::string> path;
    std::optional<float> at;
    // Close to 16:9, as 240 * 16 / 9 is about 426.7.
    std::uint32_t width = 427, height = 240;
    bool passing = true;
    float dim = 1;
    std::optional<fs::path> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option at the very end has no value, so it matches none of the option branches and
        // falls through to the usage.
        const bool has_value = i + 1 < args.size();
        if (a == "--at" && has_value) {
            at = lumo::parse_f32(args[++i]);
            if (!at) return inspect::fail("--at wants a time in ms, got " + args[i]);
        } else if (a == "--size" && has_value) {
            if (!inspect::parse_size(args[++i], 8192, width, height))
                return inspect::fail("--size wants WxH (1 to 8192 each), got " + args[i]);
        } else if (a == "--passing" && has_value) {
            const std::string& v = args[++i];
            if (v != "0" && v != "1") return inspect::fail("--passing wants 0 or 1, got " + v);
            passing = v == "1";
        } else if (a == "--dim" && has_value) {
            auto d = lumo::parse_f32(args[++i]);
            if (!d) return inspect::fail("--dim wants a number, got " + args[i]);
            // Values outside the range are pulled in, not refused: 1.5 becomes 1.
            dim = std::clamp(*d, 0.0f, 1.0f);
        } else if (a == "--out" && has_value) {
            out = args[++i];
        } else if (!path && !a.starts_with("--")) {
            path = a;
        } else {
            // Dropping the path, even one already accepted, is what leads to the usage below.
            path.reset();
            break;
        }
    }
    // Path and time are both required. The usage text is looked up in the command list, so it is
    // the one registered above.
    if (!path || !at) {
        for (const auto& c : inspect::commands())
            if (c.name == "storyboard-frame") return inspect::usage(c);
    }

    std::string text, error;
    if (!inspect::read_file(*path, text, error)) return inspect::fail(error);
    MissingNames missing;
    // Set before the storyboard is prepared, so names reported while loading are caught along with
    // those from preload and draw.
    lumo::log::set_sink(&missing);
    // Declared after missing and therefore destroyed before it: on every return the log lets go of
    // the sink while the object still exists.
    struct SinkReset {
        ~SinkReset() { lumo::log::set_sink(nullptr); }
    } sink_reset;

    const fs::path file(*path);
    auto prepared = prepare(file, text);
    if (!prepared) return inspect::fail("no storyboard: the scripts could not be read or hold nothing");

    // The renderer fires trigger loops with the automatic play's events, one budget for all.
    if (file.extension() == ".osu") {
        // Must happen while prepared still owns the timelines, before the layer takes them. A
        // beatmap that does not load as a game model only leaves the triggers unresolved. Lone
        // scripts skip this, having no beatmap to play.
        if (auto model = quillon::GameModel::load(file, 0, false, false)) {
            const auto events = quillon::storyboard::build_trigger_events(*model);
            // Declared outside the sprite loop so that one budget runs through all sprites, in
            // their order.
            tarnwick::storyboard::TriggerBudget budget;
            if (!events.empty())
                for (auto& sprite : prepared->timelines.sprites)
                    tarnwick::storyboard::Storyboard::resolve_triggers(sprite, events, budget);
        }
    }

    quillon::NoSkinTextures no_skin;
    // The slots have the output size, and the overlay flag is read here because prepared is moved
    // into the layer further down.
    auto atlas = quillon::build_atlas(std::nullopt, false, static_cast<float>(width) / static_cast<float>(height),
                                      std::nullopt, no_skin, 8192,
                                      quillon::StoryboardSlots{width, height, prepared->has_overlay});
    if (!atlas) return inspect::fail("atlas: " + atlas.error().message());
    auto surface = lumo::gpu::OffscreenSurface::open();
    if (!surface) return inspect::fail("off-screen surface: " + surface.error().message());
    // The device belongs to the surface. As surface is declared before the renderer and the layer,
    // it is destroyed after them.
    lumo::gpu::Device& device = (*surface)->device();
    auto gameplay = quillon::Renderer::create(device, width, height, quillon::AtlasImage(*atlas));
    if (!gameplay) return inspect::fail(gameplay.error().message());
    auto layer = sablemere::storyboard::StoryboardLayer::create(std::move(*prepared), device, width, height);
    if (!layer) return inspect::fail("storyboard layer: " + layer.error().message());
    // Both are set before the draw and before the lists are taken, so the printed lists and the
    // image come from the same settings.
    layer->dim = dim;
    layer->passing = passing;
    layer->prewarm_video(*at, Clock::now() + std::chrono::seconds(2));

    const auto preload_start = Clock::now();
    // This deadline counts from its own start, so time spent on the video does not shorten the
    // preload.
    const std::size_t preloaded = layer->renderer().preload_storyboard(layer->store(), layer->timelines().sprites,
                                                                       preload_start + std::chrono::seconds(2));
    const double preload_ms = inspect::ms_since(preload_start);

    const auto draw_start = Clock::now();
    layer->draw(*at, **gameplay, *atlas);
    // Inside the timed span, so draw_ms covers the draw and the read back. A failed read back is
    // reported only if --out needs the pixels.
    const auto pixels = device.read_pixels((*gameplay)->atlas());
    const double draw_ms = inspect::ms_since(draw_start);
    // The same lists again for printing: every texture they name is in the table by now.
    const auto main = layer->main_draws(*at);
    const auto overlay = layer->overlay_draws(*at);

    const auto* main_region = atlas->region(quillon::AtlasKey::of(quillon::AtlasKeyKind::Storyboard));
    const auto* overlay_region = atlas->region(quillon::AtlasKey::of(quillon::AtlasKeyKind::StoryboardForeground));
    if (out) {
        if (!pixels) return inspect::fail("read back: " + pixels.error().message());
        std::vector<std::uint8_t> image(std::size_t{width} * height * 4, 0);
        // Sets every fourth byte, the alpha, to 255; the blend below writes only the three colour
        // bytes, so the image stays opaque.
        for (std::size_t i = 3; i < image.size(); i += 4) image[i] = 255;
        // The order matters: the overlay is blended over the main region. A region the atlas does
        // not have is skipped.
        for (const auto* region : {main_region, overlay_region}) {
            if (region == nullptr) continue;
            const auto src = region_pixels(*pixels, atlas->width, sablemere::storyboard::region_subrect(*region), width,
                                           height);
            // Premultiplied over.
            for (std::size_t i = 0; i < image.size(); i += 4) {
                // Example: source 64 with alpha 128 over 200 gives 64 + (200 * 127 + 127) / 255 =
                // 64 + 100 = 164. Adding 127 makes the division round to nearest. Source colour
                // with alpha 0 adds light, so 100 over 200 would reach 300 and is capped at 255.
                const int a = src[i + 3];
                for (int c = 0; c < 3; ++c) image[i + c] = static_cast<std::uint8_t>(std::min(255, src[i + c] + (image[i + c] * (255 - a) + 127) / 255));
            }
        }
        if (auto written = quillon::write_png(*out, image, width, height); !written)
            return inspect::fail("write " + out->string() + ": " + written.error().message());
    }

    const auto& v = layer->video();
    const Json video = v.has_video() ? Json{{"state", v.state()},
                                             {"attempts", v.start_attempts},
                                             {"last_frame_pts", number(v.last_frame_pts)}}
                                     : Json(nullptr);
    const auto& r = layer->renderer();
    // The "no limit" marker is printed as null, so it cannot be mistaken for a real number of
    // bytes.
    auto budget = [](std::uint64_t b) { return b == sablemere::render::no_budget_limit ? Json(nullptr) : Json(b); };
    // A null overlay means the storyboard has none, while an empty list means it has one that
    // draws nothing at this time.
    return inspect::print(Json{{"slot", {{"width", width}, {"height", height}}},
                               {"preloaded", preloaded},
                               {"preload_ms", number(preload_ms)},
                               {"missing", missing.names},
                               {"textures", r.textures().size()},
                               {"tex_bytes", r.tex_bytes()},
                               {"gpu_budget", budget(r.gpu_budget())},
                               {"main", draw_list(main)},
                               {"overlay", layer->has_overlay() ? draw_list(overlay) : Json(nullptr)},
                               {"batches", {{"main", layer->main_batches()},
                                            {"overlay", layer->has_overlay() ? Json(layer->overlay_batches()) : Json(nullptr)}}},
                               {"video", video},
                               {"draw_ms", number(draw_ms)}});
}

} // namespace
