// lumo-inspect stars FILE [--mods BITS]: the difficulty attributes of a beatmap under mods.

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <charconv>
#include <string>

namespace {

using inspect::Json;
using inspect::number;

// Reads one beatmap, computes its difficulty under a set of mod bits and prints every result as a
// single JSON object. The registration object is built during static initialisation and needs the
// handler's address, so the handler is declared ahead of it and defined after it. The handler
// parses arguments, reads the file, builds the input and calculates, in that order, and a failure
// in any of the first three steps ends the run before anything is printed as a result.
int run_stars(inspect::Args args);

const inspect::Registration stars_registration("stars", "FILE [--mods BITS]", run_stars);

int run_stars(inspect::Args args) {
    const auto parsed = inspect::file_and_mods(args, "stars");
    // The error already is the value to return, so it is passed on as it stands instead of going
    // through fail().
    if (!parsed) return parsed.error();
    const std::string& path = parsed->file;
    const std::uint32_t mods = parsed->mods;

    std::string text;
    std::string error;
    if (!inspect::read_file(path, text, error)) return inspect::fail(error);
    // The mods take effect here: calculate_difficulty below receives only the prepared input and
    // no mod bits of its own.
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
