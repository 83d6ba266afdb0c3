/*
 * Runs real beatmap scripts from the fixtures through the whole storyboard path: text is parsed,
 * compiled into one timeline per element, and sampled at a moment in time. Scripts arrive either
 * by walking the fixtures folder and parsing each file, or by asking the folder reader to combine
 * a beatmap with the script beside it. Fixture paths go through the require macro before anything
 * is opened. Since the content is not written here, the checks are mostly lower bounds and
 * structural rules, and the bounds also stop a run that found nothing from passing.
 */
#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/parser.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace tarnwick::storyboard;
namespace fs = std::filesystem;
using lumo::testing::fixture;

// Lets ".OSB" and ".osb" compare equal. The lambda takes unsigned char because std::tolower is
// undefined for negative values, which a plain char can hold for non-ASCII bytes. A file named
// just ".osb" has no extension by the std::filesystem rules and yields an empty string.
std::string lower_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Every command of an element: its own, then those of its loops and triggers.
template <class F>
void for_each_command(const StoryboardElement& e, F&& f) {
    for (const auto& c : e.commands) f(c);
    // A loop's commands are visited once, not once per iteration, so totals built on this count
    // script lines rather than compiled copies.
    for (const auto& l : e.loops) {
        for (const auto& c : l.commands) f(c);
    }
    for (const auto& t : e.triggers) {
        for (const auto& c : t.commands) f(c);
    }
}

// Each pattern starts with a newline, so it matches only at the start of a line and a command on
// the very first line does not count. The numeric forms match in any section, which makes this a
// cheap filter and not a parse.
bool has_storyboard_lines(const std::string& text) {
    return text.find("\nSprite,") != std::string::npos || text.find("\nAnimation,") != std::string::npos ||
           text.find("\n4,") != std::string::npos || text.find("\n6,") != std::string::npos;
}

// Every real script parses and compiles, and each command line becomes a command somewhere.
TEST(StoryboardFixtures, EveryScriptCompiles) {
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixtures_dir());
    std::size_t scripts = 0;
    std::size_t total_commands = 0;
    for (const auto& entry : fs::recursive_directory_iterator(lumo::testing::fixtures_dir())) {
        if (!entry.is_regular_file()) continue;
        const auto ext = lower_extension(entry.path());
        if (ext != ".osb" && ext != ".osu") continue;
        const std::string text = lumo::testing::read_file(entry.path());
        // Beatmaps without sprite or animation lines would inflate the script count without
        // testing anything. An .osb file is counted whatever it holds.
        if (ext == ".osu" && !has_storyboard_lines(text)) continue;
        ++scripts;
        const auto sb = parse_text(text);
        std::size_t commands = 0;
        for (const auto& e : sb.elements) for_each_command(e, [&](const auto&) { ++commands; });
        const auto compiled = compile_timelines(sb);
        EXPECT_EQ(compiled.sprites.size(), sb.elements.size()) << entry.path();
        // Each channel must be ordered by start time, because the state lookup bisects it. The
        // comparison is strict, so equal start times are allowed. The state halfway through is
        // then computed and dropped: the call only has to complete for real data.
        for (const auto& s : compiled.sprites) {
            for (const auto* list : s.channels()) {
                EXPECT_TRUE(std::is_sorted(list->begin(), list->end(),
                                           [](auto& a, auto& b) { return a.start_time < b.start_time; }))
                    << entry.path();
            }
            (void)s.state_at(compiled.storyboard_end / 2);
        }
        total_commands += commands;
    }
    // Without these floors the test would pass on a folder where no script was found or no command
    // was parsed.
    EXPECT_GE(scripts, 20u);
    EXPECT_GT(total_commands, 50'000u);
}

TEST(StoryboardFixtures, NekodexUsesEveryFeature) {
    const auto path = fixture("Susul-1312-my-osu-gamefiles/Songs/1011011 nekodex - new beginnings/"
                              "nekodex - new beginnings (pishifat) [tutorial].osu");
    LUMO_REQUIRE_FIXTURE(path);
    auto loaded = read_folder_scripts(path, true);
    // The ASSERT form leaves the test here, so the dereference below never touches an empty
    // result.
    ASSERT_TRUE(loaded);
    const auto& sb = loaded->storyboard;
    std::size_t loops = 0, triggers = 0;
    // Each command kind is used directly as an index, so its numeric values must stay within 0 to
    // 8. A new kind needs a larger array and a higher loop bound below.
    bool kinds[9] = {};
    for (const auto& e : sb.elements) {
        loops += e.loops.size();
        triggers += e.triggers.size();
        for_each_command(e, [&](const StoryboardCommand& c) { kinds[static_cast<int>(c.kind)] = true; });
    }
    EXPECT_GT(loops, 0u);
    EXPECT_GT(triggers, 0u);
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(kinds[k]) << "command kind " << k;
    // The colour variables were substituted.
    bool coloured = false;
    // Colours are stored as fractions of 255, so the range 0.4 to 0.5 stands for roughly 102 to
    // 127 in the script. Only the elements' own commands are searched here, not those in loops or
    // triggers.
    for (const auto& e : sb.elements) {
        for (const auto& c : e.commands) coloured |= c.kind == CommandKind::Colour && c.values[0] > 0.4f && c.values[0] < 0.5f;
    }
    EXPECT_TRUE(coloured);
    const auto compiled = compile_timelines(loaded->storyboard);
    EXPECT_EQ(compiled.sprites.size(), 114u);
    EXPECT_GT(compiled.total_loop_repeats, 0u);
}

TEST(StoryboardFixtures, NeonGlow) {
    const auto path = fixture("mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                              "glass beach - neon glow (Shiny Braixen) [insane].osu");
    LUMO_REQUIRE_FIXTURE(path);
    auto loaded = read_folder_scripts(path, true);
    ASSERT_TRUE(loaded);
    std::size_t vector_scales = 0;
    bool backslash = false;
    for (const auto& e : loaded->storyboard.elements) {
        // Paths keep the separators the script used: a backslash is not turned into a slash while
        // parsing.
        backslash |= e.path.find('\\') != std::string::npos;
        for_each_command(e, [&](const StoryboardCommand& c) { vector_scales += c.kind == CommandKind::VectorScale; });
    }
    EXPECT_GE(vector_scales, 18000u);
    EXPECT_TRUE(backslash);
    // The storyboard is moved into the compiler, so loaded->storyboard must not be read after this
    // line.
    const auto compiled = compile_timelines(std::move(loaded->storyboard));
    EXPECT_GT(compiled.total_commands, 18000u);
    std::size_t shown = 0;
    // A sprite outside its visible window returns no state, so this adds one for each sprite on
    // screen halfway through.
    for (const auto& s : compiled.sprites) shown += s.state_at(compiled.storyboard_end / 2).has_value();
    EXPECT_GT(shown, 0u);
}

// The set ships four near-identical scripts and no .osu; links to them beside a beatmap of our
// own show which one a difficulty would get.
TEST(StoryboardFixtures, NearIdenticalScriptsPickTheSmallestName) {
    const auto folder = fixture("Natic-osu/Songs/375201 toby fox + RichaadEB - MEGALOVANIA ~Dual Mix~");
    LUMO_REQUIRE_FIXTURE(folder);
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable buffer; that is why
    // the pattern is a std::string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "lumo-sb-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    std::size_t linked = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (lower_extension(e.path()) != ".osb") continue;
        // Links keep the original file names, which are what the choice depends on, and leave the
        // fixture folder untouched.
        fs::create_symlink(e.path(), dir / e.path().filename());
        ++linked;
    }
    // The temporary stream is destroyed at the end of this statement, so the beatmap is flushed
    // and closed before it is read.
    std::ofstream(dir / "map.osu") << "osu file format v14\n[Events]\n";
    const auto loaded = read_folder_scripts(dir / "map.osu", true);
    // Removing the folder deletes the links and not the scripts they point to. It happens before
    // the assertions, since a failed ASSERT returns at once and would leave the folder behind.
    fs::remove_all(dir);
    EXPECT_EQ(linked, 4u);
    ASSERT_TRUE(loaded);
    // ' ' sorts before '~', and '+' before '-'.
    const auto expected = parse_text(
        lumo::testing::read_file(folder / "toby fox + RichaadEB - MEGALOVANIA ~Dual Mix~ (The_CJ).osb"));
    // The sizes must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(loaded->storyboard.elements.size(), expected.elements.size());
    for (std::size_t i = 0; i < expected.elements.size(); ++i) {
        ASSERT_EQ(loaded->storyboard.elements[i].path, expected.elements[i].path);
        ASSERT_EQ(loaded->storyboard.elements[i].commands, expected.elements[i].commands);
    }
}

} // namespace
