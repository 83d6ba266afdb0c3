// lumo-inspect frame BEATMAP.osu --at MS [--mods BITS] [--skin DIR] [--size WxH] [--out PNG]
//     [--warmup MS] [--bg-opacity X] [--background IMAGE] [--set NAME=VALUE]...
// Draws the gameplay frame at MS as the renderer would: the played model (with pp), the skin,
// the background, the atlas for the frame's aspect and a scene with the renderer's settings.
// The scene keeps state from frame to frame, so the frames of the warm-up before MS are drawn
// at 60 fps first. Only the last frame goes to the GPU, and only with --out. Prints what the
// frame holds and how long it took.

#include "tools/lumo-inspect/command.hpp"

#include "platform/gpu/offscreen_surface.hpp"
#include "platform/sys/num.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/scene/break_lighten.hpp"
#include "quillon/scene/results_schedule.hpp"
#include "quillon/scene/scene.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

namespace {

using inspect::Json;
using inspect::number;
using Clock = std::chrono::steady_clock;

// Step between warm-up frames, about 16.67 ms.
constexpr double frame_ms = 1000.0 / 60.0;
constexpr std::uint32_t atlas_max_side = 8192;
// More warm-up than ten minutes of frames would only make the tool slow.
constexpr double max_warmup = 600000.0;

// nullopt keeps an unreadable value apart from a plain "off", so the caller can report it. The
// match is exact and case-sensitive: "On" is refused.
std::optional<bool> parse_switch(std::string_view v) {
    if (v == "1" || v == "true" || v == "on") return true;
    if (v == "0" || v == "false" || v == "off") return false;
    return std::nullopt;
}

// NAME=VALUE onto the scene; false with the reason when the name or value is not known.
bool apply_set(quillon::scene::Scene& scene, std::string_view assignment, bool& results, std::string& error) {
    // Split at the first '=', so any further one belongs to the value.
    const auto eq = assignment.find('=');
    if (eq == std::string_view::npos) {
        error = "--set wants NAME=VALUE, got " + std::string(assignment);
        return false;
    }
    const std::string_view name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    // Handled before the switch parsing because it takes a number: "cursor_size=1" means size 1,
    // not on.
    if (name == "cursor_size") {
        const auto size = lumo::parse_f32(value);
        if (!size) {
            error = "cursor_size wants a number, got " + std::string(value);
            return false;
        }
        scene.set_cursor_size(*size);
        return true;
    }
    // The value is checked before the name is looked up, so "foo=maybe" complains about the value
    // and only "foo=1" reports an unknown setting.
    const auto on = parse_switch(value);
    if (!on) {
        error = std::string(name) + " wants 1/0, true/false or on/off, got " + std::string(value);
        return false;
    }
    // Goes through a setter instead of a plain bool, so it cannot join the pointer table below.
    if (name == "hidden") {
        scene.set_hidden(*on);
        return true;
    }
    auto& hud = scene.hud.switches;
    // Maps each name to the bool it writes. The pointers lead into this scene and the caller's
    // results flag, so the table is rebuilt on each call and must not outlive it. A new on/off
    // setting needs only a row here.
    const std::map<std::string_view, bool*> switches = {
        {"results", &results},
        {"hud", &scene.hud_enabled},
        {"pp", &scene.pp_enabled},
        {"hit_animations", &scene.hit_animations},
        {"break_lighten", &scene.break_lighten},
        {"cursor", &scene.cursor_enabled},
        {"snaking_in", &scene.snaking_in},
        {"snaking_out", &scene.snaking_out},
        {"cursor_trail", &scene.cursor_trail},
        {"cursor_ripples", &scene.cursor_ripples},
        {"gameplay_hidden", &scene.gameplay_hidden},
        {"follow_points", &scene.follow_points},
        {"letterbox_in_breaks", &scene.letterbox_in_breaks},
        {"classic_score", &hud.classic_score},
        {"hit_error_meter", &hud.hit_error_meter},
        {"aim_graph", &hud.aim_graph},
        {"hit_error_bars", &hud.hit_error_bars},
        {"input_overlay", &hud.input_overlay},
        {"force_builtin", &hud.force_builtin},
    };
    auto it = switches.find(name);
    if (it == switches.end()) {
        error = "unknown scene setting: " + std::string(name);
        return false;
    }
    *it->second = *on;
    return true;
}

// Recovers the quads from the flat index list and counts them by the first aux component of their
// first vertex; triples that do not fit the pattern count as triangles. Vertices holding a NaN or
// an infinity are counted as well, which shows bad geometry without looking at the picture.
Json batch_summary(const quillon::DrawBatch& batch) {
    std::map<int, std::uint64_t> quads;
    std::uint64_t triangles = 0, non_finite = 0;
    const auto& ix = batch.indices;
    // The step depends on what is found, so the loop has no increment of its own. One or two
    // indices left at the end are not counted.
    for (std::size_t i = 0; i + 3 <= ix.size();) {
        const std::uint32_t n = ix[i];
        // A quad is six indices of the form n, n+1, n+2, n, n+2, n+3: 4,5,6,4,6,7 is one quad
        // starting at vertex 4, while 4,5,6,7,8,9 is two triangles. The last test keeps the read
        // of vertices[n] below in bounds.
        const bool quad = i + 6 <= ix.size() && ix[i + 1] == n + 1 && ix[i + 2] == n + 2 && ix[i + 3] == n &&
                          ix[i + 4] == n + 2 && ix[i + 5] == n + 3 && n < batch.vertices.size();
        if (quad) {
            ++quads[lumo::saturating_cast<int>(batch.vertices[n].aux[0])];
            i += 6;
        } else {
            ++triangles;
            i += 3;
        }
    }
    for (const auto& v : batch.vertices) {
        bool bad = false;
        // pos and local have two components to check, the other attributes four, hence two loops.
        // A vertex adds at most one to the count, however many of its components are bad.
        for (const auto* part : {v.pos.data(), v.local.data()})
            for (int k = 0; k < 2; ++k) bad = bad || !std::isfinite(part[k]);
        for (const auto* part : {v.color.data(), v.color2.data(), v.uv.data(), v.aux.data()})
            for (int k = 0; k < 4; ++k) bad = bad || !std::isfinite(part[k]);
        non_finite += bad;
    }
    std::uint64_t normal = 0, additive = 0;
    // The conditional picks the counter itself, so each segment raises exactly one of the two.
    for (const auto& s : batch.segments) (s.additive ? additive : normal) += 1;
    Json by_mode = Json::object();
    for (const auto& [mode, count] : quads) by_mode[std::to_string(mode)] = count;
    return {{"quads", by_mode},
            {"triangles", triangles},
            {"slider_bodies", batch.bodies.size()},
            {"normal_segments", normal},
            {"additive_segments", additive},
            {"non_finite_vertices", non_finite}};
}

// The parsed command line; the initial values are the defaults for options not given. map and at
// have no usable default, and parse() insists on both.
struct Options {
    std::string map;
    double at = 0;
    std::uint32_t mods = 0;
    std::optional<std::string> skin, out, background;
    std::uint32_t width = 1280, height = 720;
    double warmup = 3000;
    float bg_opacity = 0.7f;
    // Kept as raw text because the scene they apply to does not exist yet while parsing.
    std::vector<std::string> sets;
};

constexpr std::string_view frame_usage =
    "BEATMAP.osu --at MS [--mods BITS] [--skin DIR] [--size WxH] [--out PNG] [--warmup MS] [--bg-opacity X] "
    "[--background IMAGE] [--set NAME=VALUE]...";

// Walks the arguments once, in any order. The error side carries the exit code that inspect::fail
// or inspect::usage returned, which run_frame passes on unchanged. When an option is repeated the
// last value stands, except that --set accumulates.
std::expected<Options, int> parse(inspect::Args args) {
    Options o;
    bool have_at = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option tests this, so one standing last without its value matches no branch and
        // ends as "unknown argument".
        const bool has_value = i + 1 < args.size();
        if (a == "--at" && has_value) {
            // The increment moves i onto the value, which is why the message can quote args[i] and
            // the loop then goes on to the next option.
            const auto t = lumo::parse_f64(args[++i]);
            if (!t) return std::unexpected(inspect::fail("--at wants a number of ms, got " + args[i]));
            o.at = *t;
            have_at = true;
        } else if (a == "--mods" && has_value) {
            const auto m = inspect::parse_mods(args[++i]);
            if (!m) return std::unexpected(inspect::fail("--mods wants osu!'s mod bits, got " + args[i]));
            o.mods = *m;
        } else if (a == "--skin" && has_value) {
            o.skin = args[++i];
        } else if (a == "--size" && has_value) {
            if (!inspect::parse_size(args[++i], 16384, o.width, o.height))
                return std::unexpected(inspect::fail("--size wants WxH (1 to 16384 each), got " + args[i]));
        } else if (a == "--out" && has_value) {
            o.out = args[++i];
        } else if (a == "--warmup" && has_value) {
            const auto w = lumo::parse_f64(args[++i]);
            // Written as a negated range test because NaN fails both comparisons and is thereby
            // refused; "below 0 or above the limit" would let it through.
            if (!w || !(*w >= 0 && *w <= max_warmup))
                return std::unexpected(inspect::fail("--warmup wants 0 to 600000 ms, got " + args[i]));
            o.warmup = *w;
        } else if (a == "--bg-opacity" && has_value) {
            const auto x = lumo::parse_f32(args[++i]);
            // Only NaN and unparsable text are refused here; a number outside 0 to 1 is passed on
            // as given.
            if (!x || std::isnan(*x)) return std::unexpected(inspect::fail("--bg-opacity wants a number, got " + args[i]));
            o.bg_opacity = *x;
        } else if (a == "--background" && has_value) {
            o.background = args[++i];
        } else if (a == "--set" && has_value) {
            o.sets.push_back(args[++i]);
        } else if (!a.starts_with("--") && o.map.empty()) {
            // The first argument without leading dashes is the beatmap; a second one falls through
            // to the error below.
            o.map = a;
        } else {
            return std::unexpected(inspect::fail("unknown argument: " + a));
        }
    }
    // have_at is needed because 0 is a valid time and equals the default, so the value alone
    // cannot show that --at was given.
    if (o.map.empty() || !have_at) return std::unexpected(inspect::usage({"frame", frame_usage, nullptr}));
    return o;
}

// Both members are set together or both are empty, so file names the image that was really loaded,
// never one that was merely asked for.
struct Background {
    std::optional<quillon::RgbaImage> image;
    std::optional<std::string> file;
};

// The map's own background beside it, or the one given; nothing when the map names none or its
// file does not decode (the renderer then draws without one).
lumo::Result<Background> background_of(const Options& o, const quillon::GameModel& model) {
    // An image named on the command line must load, so its failure is passed up as an error; the
    // map's own image is optional, and its failure gives an empty Background.
    if (o.background) {
        auto image = quillon::load_image_file(*o.background);
        if (!image) return std::unexpected(image.error());
        return Background{std::move(*image), *o.background};
    }
    if (!model.background) return Background{};
    // The name in the map is taken relative to the folder holding the .osu file.
    const auto path = std::filesystem::path(o.map).parent_path() / *model.background;
    auto image = quillon::load_image_file(path);
    if (!image) return Background{};
    return Background{std::move(*image), path.string()};
}

// Loads the model, skin and background, packs the atlas, sets up the scene, replays the warm-up,
// then times the wanted frame on the CPU. With --out the same batch is also presented off screen
// and written as a PNG. The first step to fail ends the command with its message, so a report is
// printed only when everything succeeded.
int run_frame(inspect::Args args) {
    auto parsed = parse(args);
    if (!parsed) return parsed.error();
    const Options& o = *parsed;

    auto model = quillon::GameModel::load(o.map, o.mods, false, true);
    if (!model) return inspect::fail(model.error().message());
    auto skin = quillon::skin::load_skin(o.skin ? std::optional<std::filesystem::path>(*o.skin) : std::nullopt);
    if (!skin) return inspect::fail(skin.error().message());
    auto background = background_of(o, *model);
    if (!background) return inspect::fail(background.error().message());
    // Noted before the image is moved into the atlas; after that only background->file is used.
    const bool background_loaded = background->image.has_value();

    // The atlas is built for the output's aspect, width over height: 1280x720 gives about 1.78.
    // Both operands are cast first, since integer division would give 1.
    auto atlas = quillon::build_atlas(std::move(background->image), true,
                                      static_cast<float>(o.width) / static_cast<float>(o.height), std::nullopt,
                                      *skin, atlas_max_side, std::nullopt);
    if (!atlas) return inspect::fail(atlas.error().message());
    // Needs the loaded skin, and comes before the first snapshot or draw so that all frames share
    // the same colours.
    model->apply_combo_colours(*skin, false);

    // The scene as the renderer builds it: its own defaults, the meter and aim graph off.
    quillon::scene::Scene scene(*model, o.width, o.height);
    scene.hud.switches.hit_error_meter = false;
    scene.hud.switches.aim_graph = false;
    scene.builtin_skin = !skin->is_legacy();
    scene.background_loaded = background_loaded;
    if (background_loaded) scene.background_opacity = 0.0f;
    scene.set_bg_opacity(o.bg_opacity);
    // Not a scene field: --set results=0 clears it, and it then keeps arm_results from being
    // called below.
    bool results = true;
    // Applied after the defaults above, so --set hit_error_meter=1 can switch the meter back on,
    // and before the results are armed, which depends on the flag. Assignments run in the order
    // given, so the last one for a name wins.
    for (const auto& assignment : o.sets) {
        std::string error;
        if (!apply_set(scene, assignment, results, error)) return inspect::fail(error);
    }
    // The results come up as the renderer arms them, unless asked off.
    if (const auto schedule = quillon::scene::results_schedule(*model); results && schedule) {
        // Reached only when the flag is still on and the model yields a schedule.
        scene.arm_results(schedule->at, schedule->fade_out_frames, schedule->fade_in_frames);
    }

    // The renderer's clock is an f32 of milliseconds, widened.
    const auto frames_before = static_cast<std::int64_t>(std::floor(o.warmup / frame_ms));
    const quillon::scene::FrameInputs inputs{*atlas, *skin};
    quillon::DrawBatch batch;
    // Shared by the warm-up and the measured frame, so both take the same path through the same
    // scene and batch. When the model has no snapshot for t a default one is drawn instead, and
    // its time is set to t either way.
    auto draw_at = [&](double t) {
        quillon::Snapshot snapshot = model->snapshot_at(t).value_or(quillon::Snapshot{});
        snapshot.time = t;
        scene.draw(*model, inputs, snapshot, batch);
    };
    // Counts down so that time runs forward: with 180 frames and --at 10000 it goes from 7000 to
    // about 9983, one step short of the wanted frame. Near the start of a map the times may be
    // negative. Clearing the batch on each pass drops the old geometry, so only the scene's own
    // state carries over.
    for (std::int64_t k = frames_before; k > 0; --k) {
        batch.clear();
        draw_at(static_cast<double>(static_cast<float>(o.at - static_cast<double>(k) * frame_ms)));
        batch.end_segment();
    }
    // The rounding can shift large times: 16777217 becomes 16777216, because an f32 holds whole
    // numbers exactly only up to 2^24. The report's "at" prints this rounded value, the one
    // actually drawn.
    const double t = static_cast<double>(static_cast<float>(o.at));
    const auto clear_start = Clock::now();
    // After a warm-up the batch still holds the previous frame, so this times the clearing of a
    // filled batch.
    batch.clear();
    const double clear_ms = inspect::ms_since(clear_start);
    const auto draw_start = Clock::now();
    draw_at(t);
    const double draw_ms = inspect::ms_since(draw_start);
    const auto close_start = Clock::now();
    batch.end_segment();
    const double close_ms = inspect::ms_since(close_start);

    // Both stay null in the report when no --out is given, as no surface is created then.
    Json gpu_ms = nullptr, adapter = nullptr;
    if (o.out) {
        auto surface = lumo::gpu::OffscreenSurface::create();
        if (!surface) return inspect::fail("create surface: " + surface.error().message());
        // Taken before ownership moves into the renderer; the pointer is used below for finishing
        // and reading back, so the renderer has to stay alive until the pixels are read.
        lumo::gpu::OffscreenSurface* offscreen = surface->get();
        auto renderer = quillon::SurfaceRenderer::create(o.width, o.height, *atlas, std::move(*surface));
        if (!renderer) return inspect::fail(renderer.error().message());
        (*renderer)->resize(o.width, o.height);
        const auto present_start = Clock::now();
        if (!(*renderer)->present(batch, {0, 0, 0, 1})) return inspect::fail("the frame was not presented");
        offscreen->finish();
        // Covers present and finish; creating the surface and renderer, reading back the pixels
        // and writing the PNG are left out.
        gpu_ms = inspect::ms_since(present_start);
        adapter = offscreen->device().adapter_name();
        auto pixels = offscreen->read_pixels();
        if (!pixels) return inspect::fail(pixels.error().message());
        if (auto written = quillon::write_png(*o.out, *pixels, o.width, o.height); !written)
            return inspect::fail(written.error().message());
    }

    const auto& p = scene.placement;
    const auto& c = scene.counts;
    Json doc;
    doc["map"] = o.map;
    doc["at"] = number(t);
    doc["size"] = {{"width", o.width}, {"height", o.height}};
    doc["skin"] = skin->name();
    doc["background"] = background->file ? Json(*background->file) : Json(nullptr);
    doc["warmup_frames"] = frames_before;
    doc["placement"] = {{"scale", p.scale}, {"osu_scale", p.osu_scale}, {"centre", {p.centre.x, p.centre.y}}};
    // Uses the scene's own background opacity when it holds one, otherwise the --bg-opacity value.
    doc["background_brightness"] = number(quillon::scene::background_brightness(
        scene.background_opacity.value_or(o.bg_opacity), scene.break_lighten, *model, t));
    doc["gameplay_alpha"] = number(scene.gameplay_alpha);
    doc["results_alpha"] = number(scene.results_alpha);
    doc["results_at"] = scene.results_at ? number(*scene.results_at) : Json(nullptr);
    doc["results_frame"] = scene.results_frame;
    doc["elements"] = {{"background", c.background},
                       {"storyboard", c.storyboard},
                       {"storyboard_foreground", c.storyboard_foreground},
                       {"letterbox_bars", c.letterbox_bars},
                       {"spinners", c.spinners},
                       {"follow_points", c.follow_points},
                       {"particles", c.particles},
                       {"judgements", c.judgements},
                       {"trail_points", c.trail_points},
                       {"ripples", c.ripples},
                       {"cursor", c.cursor},
                       {"circles", c.circles},
                       {"slider_heads", c.slider_heads},
                       {"slider_bodies", c.slider_bodies},
                       {"slider_ticks", c.slider_ticks},
                       {"reverse_arrows", c.reverse_arrows},
                       {"slider_balls", c.slider_balls},
                       {"follow_circles", c.follow_circles},
                       {"approach_circles", c.approach_circles},
                       {"meter_ticks", c.meter_ticks},
                       {"heatmap_cells", c.heatmap_cells},
                       {"graph_panels", c.graph_panels}};
    // The style each HUD element was drawn in, "none" when it was not drawn.
    doc["hud"] = {{"score", quillon::hud::style_name(c.hud.score)},
                  {"accuracy", quillon::hud::style_name(c.hud.accuracy)},
                  {"pp", quillon::hud::style_name(c.hud.pp)},
                  {"combo", quillon::hud::style_name(c.hud.combo)},
                  {"progress_pie", quillon::hud::style_name(c.hud.progress_pie)},
                  {"health_bar", quillon::hud::style_name(c.hud.health_bar)},
                  {"input_overlay", quillon::hud::style_name(c.hud.input_overlay)}};
    // What the results panel drew.
    const auto& r = c.results;
    doc["results"] = {{"backdrop", r.backdrop},
                      {"stat_boxes", r.stat_boxes},
                      {"judgement_boxes", r.judgement_boxes},
                      {"grade_badges", r.grade_badges},
                      {"mod_icons", r.mod_icons},
                      {"played_on", r.played_on}};
    // Read after end_segment, so the closing segment is included in the counts.
    doc["batch"] = batch_summary(batch);
    doc["cpu_ms"] = {{"clear", clear_ms}, {"draw", draw_ms}, {"close", close_ms}};
    doc["gpu_ms"] = gpu_ms;
    doc["adapter"] = adapter;
    // The key is missing without --out, unlike gpu_ms and adapter, which are then null.
    if (o.out) doc["out"] = *o.out;
    return inspect::print(doc);
}

const inspect::Registration frame_registration("frame", frame_usage, run_frame);

} // namespace
