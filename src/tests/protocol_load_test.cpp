/*
 * Checks reading and writing of the load command, the one with 17 fields, and of the file list it
 * can carry. The tests get their LoadCommand through read_load, which runs the general Command
 * reader and takes the load out of its result, so messages come from the same path as for other
 * commands. They cover defaults, given values, refusals and a round trip through Command's writer.
 * The last test leaves that path and checks the nlohmann conversion of VFile.
 */
#include "src/protocol/command.hpp"
#include "src/protocol/vfile_json.hpp"
#include "src/tests/protocol_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using lumo::Command;
using lumo::LoadCommand;
using lumo::VFile;

// A reader error is passed on unchanged so that tests can compare its message, and a valid line
// for another command fails with "not a load". The result is a copy because get_if points into the
// local command, which is gone once the function returns.
lumo::Result<LoadCommand> read_load(const std::string& line) {
    auto command = Command::deserialize(line);
    if (!command) return std::unexpected(command.error());
    const auto* load = command->get_if<LoadCommand>();
    if (!load) return lumo::fail("not a load");
    return *load;
}

// In the object form only path and speed must be given. Not every default is false or empty:
// looping, storyboard, video and beatmap hitsounds start on, upscale is "off" and its quality "m".
TEST(LoadCommand, FillsEveryLeftOutFieldWithItsDefault) {
    auto load = read_load(R"({"cmd":"load","path":"/a.osz","speed":1})");
    ASSERT_TRUE(load) << load.error().message();
    EXPECT_EQ(load->path, "/a.osz");
    EXPECT_EQ(load->diff, std::nullopt);
    EXPECT_FALSE(load->fail);
    EXPECT_EQ(load->speed, 1.0f);
    EXPECT_EQ(load->start, 0.0f);
    EXPECT_TRUE(load->loop_playback);
    EXPECT_EQ(load->manifest, std::nullopt);
    EXPECT_EQ(load->skin, std::nullopt);
    EXPECT_FALSE(load->force_colours);
    EXPECT_FALSE(load->hidden);
    EXPECT_EQ(load->mods, 0u);
    EXPECT_TRUE(load->storyboard);
    EXPECT_TRUE(load->video);
    EXPECT_TRUE(load->beatmap_hitsounds);
    EXPECT_EQ(load->upscale, "off");
    EXPECT_EQ(load->monitor, std::nullopt);
    EXPECT_EQ(load->upscale_quality, "m");

    // The array form fills defaults too, from `fail` on.
    auto short_array = read_load(R"(["load","/a.osz",null,false,1])");
    // The four values are path, diff, fail and speed; the other 13 fields take their defaults.
    // Comparing with the load read from an object shows that both forms use the same defaults.
    ASSERT_TRUE(short_array) << short_array.error().message();
    EXPECT_EQ(*short_array, *load);
    auto shorter = read_load(R"(["load","/a.osz",null])");
    ASSERT_FALSE(shorter);
    // Only two values are given, but the message says 3: the absent fail is filled with its
    // default and counted, and speed, which has none, is where reading stops.
    EXPECT_EQ(shorter.error().message(), "invalid length 3, expected struct variant Command::Load with 17 elements");
}

TEST(LoadCommand, ReadsGivenFieldsAsTheirTypes) {
    // The keys come out of order, with cmd near the end, and the unknown nested value is skipped.
    // A manifest entry may be an object with its keys in any order or an array of name, then path.
    // An empty skin string is a present value, unlike a null diff, and 4294967295 is the largest
    // u32.
    auto load = read_load(
        R"({"unknown":{"x":[1]},"speed":2,"diff":null,"skin":"","loop_playback":false,"mods":4294967295,)"
        R"("monitor":[-1920,0,1920,1080],"manifest":[{"path":"/store/1","name":"Audio.mp3"},["bg.jpg","/store/2"]],)"
        R"("path":"/x.osu","cmd":"load","start":-5.5})");
    ASSERT_TRUE(load) << load.error().message();
    EXPECT_EQ(load->speed, 2.0f);
    EXPECT_EQ(load->diff, std::nullopt);
    EXPECT_EQ(load->skin, std::optional<std::string>(""));
    EXPECT_FALSE(load->loop_playback);
    EXPECT_EQ(load->mods, 4294967295u);
    EXPECT_EQ(load->monitor, (std::vector<std::int32_t>{-1920, 0, 1920, 1080}));
    EXPECT_EQ(load->manifest, (std::vector<VFile>{{"Audio.mp3", "/store/1"}, {"bg.jpg", "/store/2"}}));
    EXPECT_EQ(load->start, -5.5f);

    // The reader takes a monitor of any length; whether it is a rectangle is the renderer's call.
    auto three = read_load(R"({"cmd":"load","path":"p","speed":1,"monitor":[1,2,3]})");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->monitor, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(LoadCommand, RefusesTheWholeLineOnAnyBadField) {
    struct Case {
        const char* line;
        const char* error;
    };
    // When path and speed are both absent, path is named, as it is declared first. The monitor
    // rows go one step past each end of i32: 2147483648 is 2^31 and -2147483649 is -2^31 - 1.
    // Faults inside the manifest do not say which entry they are in. In array form diff may not be
    // left out, so ["load","p"] stops at length 1. The last two rows both have 18 values, but a
    // bad 17th value is reported before the surplus is counted.
    const Case cases[] = {
        {R"({"cmd":"load","path":"p"})", "missing field `speed`"},
        {R"({"cmd":"load"})", "missing field `path`"},
        {R"({"cmd":"load","speed":1})", "missing field `path`"},
        {R"({"cmd":"load","path":"p","speed":1,"diff":null,"diff":"x"})", "duplicate field `diff`"},
        {R"({"cmd":"load","path":"p","speed":1,"fail":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"cmd":"load","path":"p","speed":1,"mods":8.0})", "invalid type: floating point `8.0`, expected u32"},
        {R"({"cmd":"load","path":"p","speed":1,"mods":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"cmd":"load","path":"p","speed":1,"mods":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"cmd":"load","path":"p","speed":"1"})", R"(invalid type: string "1", expected f32)"},
        {R"({"cmd":"load","path":5,"speed":1})", "invalid type: integer `5`, expected a string"},
        {R"({"cmd":"load","path":"p","speed":1,"upscale":null})", "invalid type: null, expected a string"},
        {R"({"cmd":"load","path":"p","speed":1,"monitor":"x"})", R"(invalid type: string "x", expected a sequence)"},
        {R"({"cmd":"load","path":"p","speed":1,"monitor":[0,2147483648]})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"cmd":"load","path":"p","speed":1,"monitor":[-2147483649]})",
         "invalid value: integer `-2147483649`, expected i32"},
        {R"({"cmd":"load","path":"p","speed":1,"monitor":[1.5]})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":"x"})", R"(invalid type: string "x", expected a sequence)"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[{"name":"a","path":"b"},{"name":"c"}]})",
         "missing field `path`"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[{}]})", "missing field `name`"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[{"name":"a","name":"b","path":"c"}]})",
         "duplicate field `name`"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[5]})", "invalid type: integer `5`, expected struct VFile"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[["a"]]})",
         "invalid length 1, expected struct VFile with 2 elements"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[["a","b","c"]]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"cmd":"load","path":"p","speed":1,"manifest":[{"name":"a","path":null}]})",
         "invalid type: null, expected a string"},
        {R"(["load"])", "invalid length 0, expected struct variant Command::Load with 17 elements"},
        {R"(["load","p"])", "invalid length 1, expected struct variant Command::Load with 17 elements"},
        {R"(["load","p",null])", "invalid length 3, expected struct variant Command::Load with 17 elements"},
        {R"(["load","p",null,false])", "invalid length 3, expected struct variant Command::Load with 17 elements"},
        {R"(["load","p",null,false,1,0,true,null,null,false,false,0,true,true,true,"off",null,"m",0])",
         "invalid length 18, expected 17 elements in sequence"},
        {R"(["load","p",null,false,1,0,true,null,null,false,false,0,true,true,true,"off",null,5,0])",
         "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        auto load = read_load(c.line);
        ASSERT_FALSE(load) << c.line;
        // The exact text also tells a reader error from the "not a load" that read_load adds
        // itself.
        EXPECT_EQ(load.error().message(), c.error) << c.line;
    }
}

TEST(LoadCommand, ReadsBackWhatItsWriterMakes) {
    // The first row leaves speed to the struct, so the writer has to put it in the line: the
    // reader refuses a load without it. The second has a manifest that is present but empty, which
    // must not come back as absent. The last sets all 17 fields, with an empty monitor list and a
    // backslash in a file name that must be escaped in JSON. Designated initializers have to
    // follow the order in which the fields are declared.
    const LoadCommand cases[] = {
        {.path = "p"},
        {.path = "/lazer/files/ab/abcd", .speed = 0.75f, .manifest = std::vector<VFile>{}},
        {.path = "/s/x.osz", .diff = "Insane", .fail = true, .speed = 1.5f, .start = 1234.5f,
         .loop_playback = false, .manifest = std::vector<VFile>{{"Audio.MP3", "/f/1"}, {"sb\\a.png", "/f/2"}},
         .skin = "/skins/Default", .force_colours = true, .hidden = true, .mods = 64 | 8, .storyboard = false,
         .video = false, .beatmap_hitsounds = false, .upscale = "a4k:vl", .monitor = std::vector<std::int32_t>{},
         .upscale_quality = "vl"},
    };
    for (const auto& load : cases) {
        std::string line;
        ASSERT_TRUE(Command(load).serialize(line));
        auto read = read_load(line);
        ASSERT_TRUE(read) << line << ": " << read.error().message();
        // Equality covers the optionals as well, so an empty list and no list count as different.
        EXPECT_EQ(*read, load) << line;
    }
}

TEST(VFileJson, KeepsNameThenPathInDocuments) {
    const std::vector<VFile> files{{"Audio.mp3", "/store/1"}, {"sb/bg.png", "/store/2"}};
    // ordered_json keeps keys in the order they were inserted, so the dump shows the order in
    // which the conversion writes them.
    const nlohmann::ordered_json json = files;
    EXPECT_EQ(json.dump(), R"([{"name":"Audio.mp3","path":"/store/1"},{"name":"sb/bg.png","path":"/store/2"}])");
    EXPECT_EQ(nlohmann::json::parse(json.dump()).get<std::vector<VFile>>(), files);
    // This conversion reports a missing path by throwing, where the command reader returns an
    // error.
    EXPECT_THROW(nlohmann::json::parse(R"({"name":"a"})").get<VFile>(), nlohmann::json::exception);
}

} // namespace
