// lumo-inspect stars FILE [--mods BITS]: the difficulty attributes of a beatmap under mods.

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace {

using inspect::Json;

Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

int run(inspect::Args args);

const inspect::Registration registration("stars", "FILE [--mods BITS]", run);

int usage() {
    for (const auto& command : inspect::commands())
        if (command.name == "stars") return inspect::usage(command);
    return 2;
}

int run(inspect::Args args) {
    std::string path;
    std::uint32_t mods = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mods") {
            if (i + 1 == args.size()) return usage();
            const std::string& bits = args[++i];
            const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), mods);
            if (ec != std::errc() || end != bits.data() + bits.size()) return inspect::fail("bad mod bits: " + bits);
        } else if (path.empty()) {
            path = args[i];
        } else {
            return usage();
        }
    }
    if (path.empty()) return usage();

    std::string text;
    std::string error;
    if (!inspect::read_file(path, text, error)) return inspect::fail(error);
    const auto input = quillon::pp::difficulty_input(text, mods);
    if (!input) return inspect::fail(input.error().message());
    const quillon::pp::DifficultyAttributes a = quillon::pp::calculate_difficulty(*input);

    Json doc;
    doc["mods"] = mods;
    doc["stars"] = number(a.star_rating);
    doc["aim"] = number(a.aim);
    doc["aim_no_sliders"] = number(a.aim_no_sliders);
    doc["speed"] = number(a.speed);
    doc["flashlight"] = number(a.flashlight);
    doc["slider_factor"] = number(a.slider_factor);
    doc["speed_note_count"] = number(a.speed_note_count);
    doc["aim_difficult_strain_count"] = number(a.aim_difficult_strain_count);
    doc["speed_difficult_strain_count"] = number(a.speed_difficult_strain_count);
    doc["aim_difficult_slider_count"] = number(a.aim_difficult_slider_count);
    doc["approach_rate"] = number(a.approach_rate);
    doc["overall_difficulty"] = number(a.overall_difficulty);
    doc["drain_rate"] = number(a.drain_rate);
    doc["great_hit_window"] = number(a.great_hit_window);
    doc["ok_hit_window"] = number(a.ok_hit_window);
    doc["meh_hit_window"] = number(a.meh_hit_window);
    doc["max_combo"] = a.max_combo;
    doc["circles"] = a.circle_count;
    doc["sliders"] = a.slider_count;
    doc["spinners"] = a.spinner_count;
    doc["large_ticks"] = a.large_tick_count;
    return inspect::print(doc);
}

} // namespace
