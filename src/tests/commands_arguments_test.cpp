// Reading a command's arguments from the page's JSON text, on the table's own rows (with or
// without a body): the first failing key stops the reading with the page's text.

#include "src/commands/arguments.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace lumo::commands {
namespace {

// EXPECT_NE lets the function go on, and ASSERT_NE cannot be used in one that returns a value, so
// a missing row needs its own return before it is dereferenced.
Result<Arguments> read(std::string_view command, std::string_view json) {
    const CommandRow* row = find_command(command);
    EXPECT_NE(row, nullptr) << command;
    if (!row) return fail("no row");
    return read_arguments(*row, json);
}

// A text that is taken gives "accepted" instead of an error, so a case that wrongly passes shows
// up as a plain mismatch of strings.
std::string error_of(std::string_view command, std::string_view json) {
    auto args = read(command, json);
    return args ? std::string("accepted") : args.error().root();
}

// `text` is the complete message, so a change of wording in the reader has to be made here as
// well.
struct Refusal {
    const char* command;
    const char* json;
    const char* text;
};

TEST(CommandsArguments, RefusalsNameTheKeyAndTheCommand) {
    // Keys match by exact case, so `Ms` does not stand in for `ms`. Values are judged and quoted
    // as they were spelled: `1e2` is refused as an integer although it equals 100, and `-0.0` is
    // refused for its fraction. Elements of a list are counted from 0, so in `[3,-1]` the bad one
    // is element 1.
    const Refusal cases[] = {
        // Missing, and arguments that are no object (or no JSON at all).
        {"seek", "{}", "invalid args `ms` for command `seek`: command seek missing required key ms"},
        {"seek", "[]", "invalid args `ms` for command `seek`: command seek missing required key ms"},
        {"seek", "\"x\"", "invalid args `ms` for command `seek`: command seek missing required key ms"},
        {"seek", "null", "invalid args `ms` for command `seek`: command seek missing required key ms"},
        {"seek", "{\"Ms\":5}", "invalid args `ms` for command `seek`: command seek missing required key ms"},
        // The first failing key is the one named, even when a later one fails too.
        {"close_window", "{\"remember\":1}",
         "invalid args `mode` for command `close_window`: command close_window missing required key mode"},
        {"close_window", "{\"mode\":\"tray\"}",
         "invalid args `remember` for command `close_window`: command close_window missing required key remember"},
        // Mistyped and out of range.
        {"set_fps", "{\"fps\":60.5}", "invalid args `fps` for command `set_fps`: 60.5 is not an integer from 0 to 4294967295"},
        {"set_fps", "{\"fps\":-1}", "invalid args `fps` for command `set_fps`: -1 is not an integer from 0 to 4294967295"},
        {"set_fps", "{\"fps\":4294967296}",
         "invalid args `fps` for command `set_fps`: 4294967296 is not an integer from 0 to 4294967295"},
        {"set_fps", "{\"fps\":1e2}", "invalid args `fps` for command `set_fps`: 1e2 is not an integer from 0 to 4294967295"},
        {"set_fps", "{\"fps\":\"60\"}",
         "invalid args `fps` for command `set_fps`: \"60\" is not an integer from 0 to 4294967295"},
        {"set_fps", "{\"fps\":null}", "invalid args `fps` for command `set_fps`: null is not an integer from 0 to 4294967295"},
        {"set_loop", "{\"on\":1}", "invalid args `on` for command `set_loop`: 1 is not a boolean"},
        {"set_loop", "{\"on\":\"true\"}", "invalid args `on` for command `set_loop`: \"true\" is not a boolean"},
        {"set_speed", "{\"x\":true}", "invalid args `x` for command `set_speed`: true is not a number"},
        {"set_speed", "{\"x\":[1]}", "invalid args `x` for command `set_speed`: an array is not a number"},
        {"set_star_min", "{\"min\":{}}", "invalid args `min` for command `set_star_min`: an object is not a number"},
        {"open_url", "{\"url\":7}", "invalid args `url` for command `open_url`: 7 is not a string"},
        {"set_audio_device", "{\"id\":false}", "invalid args `id` for command `set_audio_device`: false is not a string"},
        {"playlist_remove", "{\"qid\":-0.0}",
         "invalid args `qid` for command `playlist_remove`: -0.0 is not an integer from 0 to 18446744073709551615"},
        {"playlist_remove", "{\"qid\":18446744073709551616}",
         "invalid args `qid` for command `playlist_remove`: 18446744073709551616 is not an integer from 0 to 18446744073709551615"},
        // A list is refused whole for one bad element.
        {"queue_set_mods", "{\"qids\":[3,-1],\"mods\":8}",
         "invalid args `qids` for command `queue_set_mods`: element 1: -1 is not an integer from 0 to 18446744073709551615"},
        {"queue_set_mods", "{\"qids\":3,\"mods\":8}",
         "invalid args `qids` for command `queue_set_mods`: 3 is not an array of integers from 0 to 18446744073709551615"},
        // A key that the command reads, given twice.
        {"set_loop", "{\"on\":true,\"on\":false}", "invalid args `on` for command `set_loop`: repeated key on"},
        // Long strings are named by their kind only.
        {"set_loop", "{\"on\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}",
         "invalid args `on` for command `set_loop`: a string is not a boolean"},
    };
    // The command and its JSON are printed with a mismatch, since the cases share one assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.command, c.json), c.text) << c.command << " " << c.json;
    }
}

TEST(CommandsArguments, AcceptedValuesReadAsTheirTypes) {
    auto fps = read("set_fps", "{\"fps\":0}");
    ASSERT_TRUE(fps) << fps.error().root();
    // The index given to `get` is the argument's place in the command's own list of keys, and the
    // type has to be the one that the command declares for it.
    EXPECT_EQ(fps->get<std::uint32_t>(0), 0u);
    fps = read("set_fps", "{\"fps\":4294967295,\"extra\":[1,2]}");
    ASSERT_TRUE(fps);
    // This is the top of the 32-bit range, one below the 4294967296 refused above; the unknown key
    // `extra` does no harm.
    EXPECT_EQ(fps->get<std::uint32_t>(0), 4294967295u);

    auto qids = read("queue_set_mods", "{\"mods\":72,\"qids\":[0,18446744073709551615,-0]}");
    ASSERT_TRUE(qids) << qids.error().root();
    // `qids` is argument 0 although `mods` comes first in the JSON: the command's order decides,
    // not the text's. The largest 64-bit value must come through exactly, which a detour through a
    // double would not allow, since it would round to 18446744073709551616. The integer `-0` reads
    // as 0, unlike `-0.0`.
    EXPECT_EQ(qids->get<std::vector<std::uint64_t>>(0), (std::vector<std::uint64_t>{0, 18446744073709551615u, 0}));
    EXPECT_EQ(qids->get<std::uint32_t>(1), 72u);

    // f32 from any number kind, rounded once from the literal; f64 keeps the double.
    auto speed = read("set_speed", "{\"x\":0.1}");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->get<float>(0), 0.1f);
    speed = read("set_speed", "{\"x\":3}");
    ASSERT_TRUE(speed);
    // A whole number is accepted where a float is wanted; the reverse, a fraction for an integer,
    // is refused.
    EXPECT_EQ(speed->get<float>(0), 3.0f);
    auto star = read("set_star_min", "{\"min\":-2.5}");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->get<double>(0), -2.5);

    // Keys the command does not read are ignored, repeated or not.
    for (const char* json : {"{}", "{\"x\":1}", "{\"a\":1,\"a\":2}", "[]", "\"x\"", "null"}) {
        auto unload = read("unload", json);
        ASSERT_TRUE(unload) << json;
        // With no key to look for, even an array, a string or null passes as the arguments.
        EXPECT_EQ(unload->size(), 0u);
    }
}

TEST(CommandsArguments, NumbersBeyondTheirWidthReadAsTheLargestFiniteValue) {
    // An infinity could not be written back to settings.json: the largest value of the sign.
    const struct {
        // One literal is read twice, as a float and as a double, and `f32` and `f64` are the
        // values expected. 1e39 lies above FLT_MAX, about 3.4e38, so the float is clamped while
        // the double keeps it. 1e-400 is too small for either and reads as 0 without a refusal.
        const char* json;
        float f32;
        double f64;
    } cases[] = {
        {"1e39", FLT_MAX, 1e39},
        {"-1e39", -FLT_MAX, -1e39},
        {"3.5e38", FLT_MAX, 3.5e38},
        {"1.7976931348623157e308", FLT_MAX, DBL_MAX},
        {"1e-400", 0.0f, 0.0},
        {"18446744073709551615", 18446744073709551615.0f, 18446744073709551615.0},
        {"-9223372036854775808", -9223372036854775808.0f, -9223372036854775808.0},
    };
    for (const auto& c : cases) {
        // The text carries the literal under both keys: set_volume reads `v`, set_star_min reads
        // `min`, and each ignores the other's.
        const std::string json = std::string("{\"v\":") + c.json + ",\"min\":" + c.json + "}";
        auto f32 = read("set_volume", json);
        ASSERT_TRUE(f32) << c.json << ": " << f32.error().root();
        // The comparison is exact, so an infinity in place of FLT_MAX would fail.
        EXPECT_EQ(f32->get<float>(0), c.f32) << c.json;
        auto f64 = read("set_star_min", json);
        ASSERT_TRUE(f64) << c.json << ": " << f64.error().root();
        EXPECT_EQ(f64->get<double>(0), c.f64) << c.json;
    }
}

TEST(CommandsArguments, TextThatIsNoJsonIsRefusedAtTheFirstKey) {
    // Past the range of a 64-bit float the parser gives up on the whole text: nothing is read.
    EXPECT_EQ(error_of("set_star_min", "{\"min\":1e400}"), "invalid args `min` for command `set_star_min`: number overflow parsing '1e400'");
    // The number that overflows belongs to `source`, yet `refresh` is named: the text fails to
    // parse as a whole, and the blame goes to the first key the command reads.
    EXPECT_EQ(error_of("library_refresh", "{\"refresh\":true,\"source\":-1e400}"), "invalid args `refresh` for command `library_refresh`: number overflow parsing '-1e400'");
    // Only the start is compared, as the rest is the parser's own description of the cut-off text.
    EXPECT_TRUE(error_of("seek", "{\"ms\":").starts_with("invalid args `ms` for command `seek`: ")) << error_of("seek", "{\"ms\":");
    // unload reads no key, so there is none to refuse and even broken JSON is accepted.
    EXPECT_EQ(error_of("unload", "{\"ms\":"), "accepted");
}

TEST(CommandsArguments, OptionalArgumentsTakeNullAndAbsenceAsNoValue) {
    // An absent key, an explicit null and arguments that are no object all have to end in the same
    // empty optional.
    for (const char* json : {"{}", "{\"id\":null}", "[]", "null"}) {
        auto device = read("set_audio_device", json);
        ASSERT_TRUE(device) << json;
        EXPECT_EQ(device->optional<std::string>(0), std::nullopt) << json;
    }
    auto device = read("set_audio_device", "{\"id\":\"pulse:a\"}");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->optional<std::string>(0), "pulse:a");

    auto refresh = read("library_refresh", "{}");
    ASSERT_TRUE(refresh);
    // Each argument is optional by itself: `refresh` at 0 and `source` at 1 are both missing here,
    // and neither causes a refusal.
    EXPECT_EQ(refresh->optional<bool>(0), std::nullopt);
    EXPECT_EQ(refresh->optional<std::string>(1), std::nullopt);

    // playlist_add learns whether `target` was sent at all.
    auto added = read("playlist_add", "{\"setId\":\"12\",\"mods\":0}");
    ASSERT_TRUE(added) << added.error().root();
    // `optional` gives nullopt for an absent key and for null alike, so `present` is the only way
    // to tell the two apart. Here `target`, argument 3, was not sent.
    EXPECT_FALSE(added->present(3));
    EXPECT_EQ(added->optional<double>(3), std::nullopt);
    added = read("playlist_add", "{\"setId\":\"12\",\"mods\":0,\"target\":null,\"sha2\":\"ab\"}");
    ASSERT_TRUE(added);
    // Now `target` was sent as null: it counts as present but still has no value.
    EXPECT_TRUE(added->present(3));
    EXPECT_EQ(added->optional<double>(3), std::nullopt);
    EXPECT_EQ(added->optional<std::string>(1), "ab");
    added = read("playlist_add", "{\"setId\":\"12\",\"mods\":16,\"target\":5}");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->optional<double>(3), 5.0);
}

TEST(CommandsArguments, BatchAddItemsInBothForms) {
    // Wraps a JSON list as the `items` argument, so that the cases below show only the list.
    const auto items_of = [](std::string_view items) {
        return read("playlist_add_batch", std::string("{\"items\":") + std::string(items) + "}");
    };
    // The object form takes its keys in any order and ignores unknown ones such as `x`. The array
    // form goes by position: set id, sha2, mods, target. What is left out takes its default, so
    // `["c","d"]` has mods 0 and no target.
    auto batch = items_of(R"([{"setId":"a"},{"target":-1,"sha2":null,"mods":8,"setId":"b","x":1},["c","d"],["e",null,16,4.5]])");
    ASSERT_TRUE(batch) << batch.error().root();
    const std::vector<BatchAdd> expected = {
        {"a", std::nullopt, 0, std::nullopt},
        {"b", std::nullopt, 8, -1.0},
        {"c", "d", 0, std::nullopt},
        {"e", std::nullopt, 16, 4.5},
    };
    EXPECT_EQ(batch->get<std::vector<BatchAdd>>(0), expected);
    auto empty = items_of("[]");
    ASSERT_TRUE(empty);
    // An empty list is a valid batch with nothing in it, not a missing argument.
    EXPECT_TRUE(empty->get<std::vector<BatchAdd>>(0).empty());

    const std::string prefix = "invalid args `items` for command `playlist_add_batch`: ";
    // Null stands for no value in `sha2` and `target` but is refused for `mods`, in both forms;
    // leaving `mods` out is the way to get 0. A repeated key is refused even when both values
    // agree. Items are counted from 0, and the first bad one refuses the whole batch, so
    // `[{"setId":"a"},3]` fails at item 1 although item 0 is good.
    const struct {
        const char* items;
        const char* text;
    } refusals[] = {
        {R"({"setId":"a"})", "an object is not an array of items"},
        {R"([{"sha2":"x"}])", "item 0: missing key setId"},
        {R"([{"setId":"a"},{"setId":"b","mods":null}])", "item 1: mods: null is not an integer from 0 to 4294967295"},
        {R"([{"setId":"a","setId":"b"}])", "item 0: repeated key setId"},
        {R"([{"setId":"a","mods":1,"mods":1}])", "item 0: repeated key mods"},
        {R"([{"setId":7}])", "item 0: setId: 7 is not a string"},
        {R"([{"setId":"a","mods":-8}])", "item 0: mods: -8 is not an integer from 0 to 4294967295"},
        {R"([{"setId":"a","target":"5"}])", "item 0: target: \"5\" is not a number"},
        {R"([{"setId":"a","sha2":1}])", "item 0: sha2: 1 is not a string"},
        {R"([["a"]])", "item 0: an array of 1 values is not an item of 2 to 4 values"},
        {R"([["a",null,0,null,1]])", "item 0: an array of 5 values is not an item of 2 to 4 values"},
        {R"([["a",null,null]])", "item 0: mods: null is not an integer from 0 to 4294967295"},
        {R"([{"setId":"a"},3])", "item 1: 3 is not an item (an object or an array)"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(error_of("playlist_add_batch", std::string("{\"items\":") + r.items + "}"), prefix + r.text) << r.items;
    }
}

} // namespace
} // namespace lumo::commands
