// lumo-inspect render-test --out frame.png [--size WxH] [--target WxH]
// Draws the fixed test card through the real renderer off screen into a target of --target
// (1920x1080 by default), letterboxes it into a surface of --size (the target's size by
// default), reads the surface back and writes it as a PNG; prints the frame time.

#include "tools/lumo-inspect/command.hpp"

#include "quillon/lib/png_write.hpp"
#include "quillon/render/test_card.hpp"

#include <optional>

namespace {

int run_render_test(inspect::Args args) {
    std::optional<std::string> out;
    std::uint32_t target_w = 1920, target_h = 1080;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> surface;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if ((a == "--size" || a == "--target") && i + 1 < args.size()) {
            std::uint32_t w = 0, h = 0;
            if (!inspect::parse_size(args[++i], 16384, w, h))
                return inspect::fail(a + " wants WxH (1 to 16384 each), got " + args[i]);
            if (a == "--size") {
                surface = {w, h};
            } else {
                target_w = w;
                target_h = h;
            }
        } else {
            return inspect::fail("unknown argument: " + a);
        }
    }
    if (!out) return inspect::fail("usage: render-test --out frame.png [--size WxH] [--target WxH]");
    const auto [surface_w, surface_h] = surface.value_or(std::pair{target_w, target_h});

    auto frame = quillon::render_test_card(target_w, target_h, surface_w, surface_h);
    if (!frame) return inspect::fail(frame.error().message());
    if (auto written = quillon::write_png(*out, frame->pixels, frame->width, frame->height); !written)
        return inspect::fail(written.error().message());

    inspect::Json doc;
    doc["out"] = *out;
    doc["target"] = {{"width", target_w}, {"height", target_h}};
    doc["surface"] = {{"width", surface_w}, {"height", surface_h}};
    doc["adapter"] = frame->adapter;
    doc["frame_ms"] = frame->frame_ms;
    return inspect::print(doc);
}

const inspect::Registration render_test_registration(
    "render-test", "--out frame.png [--size WxH] [--target WxH]", run_render_test);

} // namespace
