/*
 * Pins down the JSON line protocol of Command from both sides: the exact text the writer produces,
 * and what the reader accepts or refuses, down to the wording and column of its errors. One table
 * of commands paired with their expected lines drives the main writer test and the round trip
 * through the reader, so both are held to the same text. The remaining tests use small tables or
 * single lines for the edges: non-finite numbers, invalid UTF-8, malformed JSON, tag placement and
 * nesting depth. Two helpers turn a command into its line and a line into its error message, which
 * lets most checks be plain string comparisons.
 */
#include "src/protocol/command.hpp"
#include "src/tests/protocol_printers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using lumo::Command;
using C = lumo::Command;

// Takes a Command, so a test can pass a bare variant such as C::Pause{} and have it converted. A
// failed serialization is recorded with its message but does not stop the caller, which then
// compares whatever text the line holds.
std::string written(const Command& command) {
    std::string line;
    auto result = command.serialize(line);
    EXPECT_TRUE(result) << (result ? "" : result.error().message());
    return line;
}

// An accepted line yields a marked string instead of an error, so a test expecting a refusal fails
// with a mismatch that shows what the reader understood.
std::string read_error(std::string_view line) {
    auto command = Command::deserialize(line);
    if (command) return "<accepted: " + written(*command) + ">";
    return command.error().message();
}

// From diff onward, each field differs from what a default load writes, for example loop_playback
// false against true and upscale_quality "l" against "m". A reader that dropped one of them would
// leave its default behind and fail the round-trip comparison. Keep this property when adding a
// field.
lumo::LoadCommand full_load() {
    return {
        .path = "/songs/x.osu",
        .diff = "Hard",
        .fail = true,
        .speed = 1.25f,
        .start = 500.5f,
        .loop_playback = false,
        .manifest = std::vector<lumo::VFile>{{"a.mp3", "/store/ab"}, {"sb/Bg.png", "/store/cd"}},
        .skin = "/skins/s",
        .force_colours = true,
        .hidden = true,
        .mods = 72,
        .storyboard = false,
        .video = false,
        .beatmap_hitsounds = false,
        .upscale = "fsr:l",
        .monitor = std::vector<std::int32_t>{-1920, 0, 1920, 1080},
        .upscale_quality = "l",
    };
}

// Pairs a command with its exact serialized text. The text is left empty for PpReady, which has no
// serialized form, so loops over the table must skip that entry.
struct CommandGolden {
    Command command;
    std::string line;
};

// Every variant in index order, as the writer must produce it.
std::vector<CommandGolden> command_goldens() {
    // A row's position must equal its command's variant index. The lines also fix the number
    // format: a float is written as the short decimal that identifies it as a float, so 0.1f gives
    // 0.1 rather than its longer double expansion, and whole floats keep a fraction, as in 1.0 and
    // -25.0. Integers such as fps 144 have none. Absent optionals are written as null, not left
    // out.
    return {
        {C::Probe{"/maps/a b.osz"}, R"({"cmd":"probe","path":"/maps/a b.osz"})"},
        {full_load(),
         R"({"cmd":"load","path":"/songs/x.osu","diff":"Hard","fail":true,"speed":1.25,"start":500.5,)"
         R"("loop_playback":false,"manifest":[{"name":"a.mp3","path":"/store/ab"},)"
         R"({"name":"sb/Bg.png","path":"/store/cd"}],"skin":"/skins/s","force_colours":true,"hidden":true,)"
         R"("mods":72,"storyboard":false,"video":false,"beatmap_hitsounds":false,"upscale":"fsr:l",)"
         R"("monitor":[-1920,0,1920,1080],"upscale_quality":"l"})"},
        {C::Unload{}, R"({"cmd":"unload"})"},
        {C::Pause{}, R"({"cmd":"pause"})"},
        {C::Resume{}, R"({"cmd":"resume"})"},
        {C::Seek{1.5f}, R"({"cmd":"seek","ms":1.5})"},
        {C::SetSpeed{0.1f}, R"({"cmd":"set_speed","x":0.1})"},
        {C::SetFail{true}, R"({"cmd":"set_fail","on":true})"},
        {C::SetLoop{false}, R"({"cmd":"set_loop","on":false})"},
        {C::Status{}, R"({"cmd":"status"})"},
        {C::SetVolume{0.75f}, R"({"cmd":"set_volume","v":0.75})"},
        {C::SetAudioDevice{}, R"({"cmd":"set_audio_device","id":null})"},
        {C::SetMaster{1.0f}, R"({"cmd":"set_master","v":1.0})"},
        {C::SetOffset{-25.0f}, R"({"cmd":"set_offset","ms":-25.0})"},
        {C::SetHitsVolume{0.3f}, R"({"cmd":"set_hits_volume","v":0.3})"},
        {C::SetBeatmapHitsounds{true}, R"({"cmd":"set_beatmap_hitsounds","on":true})"},
        {C::SetHud{false}, R"({"cmd":"set_hud","on":false})"},
        {C::SetPp{true}, R"({"cmd":"set_pp","on":true})"},
        {C::SetHitAnimations{true}, R"({"cmd":"set_hit_animations","on":true})"},
        {C::SetBreakLighten{false}, R"({"cmd":"set_break_lighten","on":false})"},
        {C::SetCursor{true}, R"({"cmd":"set_cursor","on":true})"},
        {C::SetCursorSize{1.2f}, R"({"cmd":"set_cursor_size","x":1.2})"},
        {C::SetSnakingIn{true}, R"({"cmd":"set_snaking_in","on":true})"},
        {C::SetSnakingOut{false}, R"({"cmd":"set_snaking_out","on":false})"},
        {C::SetCursorTrail{true}, R"({"cmd":"set_cursor_trail","on":true})"},
        {C::SetCursorRipples{false}, R"({"cmd":"set_cursor_ripples","on":false})"},
        {C::SetSkin{}, R"({"cmd":"set_skin","skin":null,"force_colours":false})"},
        {C::SetFade{true}, R"({"cmd":"set_fade","on":true})"},
        {C::SetGameplayHidden{false}, R"({"cmd":"set_gameplay_hidden","on":false})"},
        {C::SetBgOpacity{0.6f}, R"({"cmd":"set_bg_opacity","v":0.6})"},
        {C::SetHidden{true}, R"({"cmd":"set_hidden","on":true})"},
        {C::SetVideo{false}, R"({"cmd":"set_video","on":false})"},
        {C::SetUpscale{"a4k", "vl"}, R"({"cmd":"set_upscale","mode":"a4k","quality":"vl"})"},
        {C::SetRenderMode{"autopause"}, R"({"cmd":"set_render_mode","mode":"autopause"})"},
        {C::SetDebugWindow{true}, R"({"cmd":"set_debug_window","on":true})"},
        {C::SetFps{144}, R"({"cmd":"set_fps","fps":144})"},
        {C::SetLog{false}, R"({"cmd":"set_log","on":false})"},
        {C::SetFfmpegBins{"/usr/bin/ffmpeg", std::nullopt},
         R"({"cmd":"set_ffmpeg_bins","ffmpeg":"/usr/bin/ffmpeg","ffprobe":null})"},
        {C::Reload{}, R"({"cmd":"reload"})"},
        {C::AudioReady{1.5f, "/tmp/lumo-bgm-1.wav", 250.0},
         R"({"cmd":"audio_ready","speed":1.5,"path":"/tmp/lumo-bgm-1.wav","fade_ms":250.0})"},
        {C::PpReady{7, nullptr}, ""},
        {C::Quit{}, R"({"cmd":"quit"})"},
    };
}

TEST(CommandWriter, WritesEveryVariantInItsFixedForm) {
    const auto cases = command_goldens();
    // A new variant needs a row at its own index and a higher count here. Inserting one before
    // Quit also shifts the indices checked in RefusesInternalVariantsAndOtherLetterCase.
    ASSERT_EQ(cases.size(), 42u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.command.index(), i);
        // The index of PpReady is still checked above; its refusal by the writer is covered in
        // RefusesWhatCannotTravelAndAppendsNothing.
        if (c.command.get_if<C::PpReady>()) continue;
        EXPECT_EQ(written(c.command), c.line) << "variant " << i;
    }
}

TEST(CommandWriter, WritesAbsentOptionalsAndStringsPlainly) {
    EXPECT_EQ(written(C::SetAudioDevice{"pulse:alsa_output.pci"}),
              R"({"cmd":"set_audio_device","id":"pulse:alsa_output.pci"})");
    // An empty string is a present value and is written as "", distinct from the null that an
    // absent skin gives in the golden table.
    EXPECT_EQ(written(C::SetSkin{"", true}), R"({"cmd":"set_skin","skin":"","force_colours":true})");
    EXPECT_EQ(written(C::AudioReady{2.0f, std::nullopt, 0.0}),
              R"({"cmd":"audio_ready","speed":2.0,"path":null,"fade_ms":0.0})");
    // Only the quote, the backslash and control characters are escaped; other text is verbatim.
    EXPECT_EQ(written(C::Probe{"a\"b\\c\n\t\r\b\f\x01\x1f/é谱面"}),
              R"({"cmd":"probe","path":"a\"b\\c\n\t\r\b\f\u0001\u001f/é谱面"})");
    // Leaves the other fields unset to pin their defaults as written. The manifest is set but
    // empty, so it must come out as [] and not null.
    lumo::LoadCommand load{.path = "p", .manifest = std::vector<lumo::VFile>{}};
    EXPECT_EQ(written(load),
              R"({"cmd":"load","path":"p","diff":null,"fail":false,"speed":1.0,"start":0.0,"loop_playback":true,)"
              R"("manifest":[],"skin":null,"force_colours":false,"hidden":false,"mods":0,"storyboard":true,)"
              R"("video":true,"beatmap_hitsounds":true,"upscale":"off","monitor":null,"upscale_quality":"m"})");
}

// JSON has no literal for NaN or infinity, so the writer succeeds with null in their place. That
// makes the line one-way: the reader wants a number for ms and refuses null.
TEST(CommandWriter, WritesNonFiniteFloatsAsNullThatDoNotReadBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(written(C::Seek{nan}), R"({"cmd":"seek","ms":null})");
    EXPECT_EQ(written(C::SetSpeed{-inf}), R"({"cmd":"set_speed","x":null})");
    EXPECT_EQ(written(C::AudioReady{1.0f, std::nullopt, std::numeric_limits<double>::infinity()}),
              R"({"cmd":"audio_ready","speed":1.0,"path":null,"fade_ms":null})");
    EXPECT_EQ(read_error(written(C::Seek{inf})), "invalid type: null, expected f32");
}

TEST(CommandWriter, RefusesWhatCannotTravelAndAppendsNothing) {
    // The same non-empty buffer goes through all three failing calls. Since serialize appends to
    // what the caller passes, a failure must leave earlier content untouched.
    std::string out = "kept";
    auto pp = Command(C::PpReady{3, nullptr}).serialize(out);
    ASSERT_FALSE(pp);
    EXPECT_EQ(pp.error().message(), "the enum variant Command::PpReady cannot be serialized");
    EXPECT_EQ(out, "kept");

    // Byte 0xff cannot occur in UTF-8. In this variant speed is written before path, so the
    // failure comes after part of the line would already have been produced, and none of it may
    // reach the buffer.
    auto bad_path = Command(C::AudioReady{1.0f, std::filesystem::path("/tmp/\xff.wav"), 0.0}).serialize(out);
    ASSERT_FALSE(bad_path);
    EXPECT_EQ(bad_path.error().message(), "path contains invalid UTF-8 characters");
    // 0xc3 starts a two-byte sequence, but the following parenthesis is not a continuation byte,
    // so a truncated sequence is refused as well as an impossible byte.
    auto bad_load = Command(lumo::LoadCommand{.path = "/songs/\xc3(.osu"}).serialize(out);
    ASSERT_FALSE(bad_load);
    EXPECT_EQ(bad_load.error().message(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(out, "kept");
}

TEST(CommandReader, ReadsBackEveryLineVariantItsWriterMakes) {
    for (const auto& c : command_goldens()) {
        // PpReady has no line to read, and the reader refuses the names of Reload and AudioReady
        // even though the writer produces them.
        if (c.command.get_if<C::PpReady>() || c.command.get_if<C::Reload>() || c.command.get_if<C::AudioReady>()) {
            continue;
        }
        // Reads the golden text rather than fresh writer output, so a mistake shared by writer and
        // reader cannot cancel itself out. The comparison with the original also requires floats
        // such as 0.1 to return to the identical value.
        auto read = Command::deserialize(c.line);
        ASSERT_TRUE(read) << c.line << ": " << read.error().message();
        EXPECT_EQ(*read, c.command) << c.line;
    }
}

TEST(CommandReader, RefusesInternalVariantsAndOtherLetterCase) {
    // Holds the 39 readable names in index order, that is the 42 variants without reload,
    // audio_ready and pp_ready. The order and punctuation are part of the message under test.
    const std::string expected =
        "expected one of `probe`, `load`, `unload`, `pause`, `resume`, `seek`, `set_speed`, `set_fail`, "
        "`set_loop`, `status`, `set_volume`, `set_audio_device`, `set_master`, `set_offset`, `set_hits_volume`, "
        "`set_beatmap_hitsounds`, `set_hud`, `set_pp`, `set_hit_animations`, `set_break_lighten`, `set_cursor`, "
        "`set_cursor_size`, `set_snaking_in`, `set_snaking_out`, `set_cursor_trail`, `set_cursor_ripples`, "
        "`set_skin`, `set_fade`, `set_gameplay_hidden`, `set_bg_opacity`, `set_hidden`, `set_video`, "
        "`set_upscale`, `set_render_mode`, `set_debug_window`, `set_fps`, `set_log`, `set_ffmpeg_bins`, `quit`";
    // The reported column is the closing quote of the tag's value: the value opens at column 8,
    // and "reload" with its quotes takes eight bytes, ending at 15.
    EXPECT_EQ(read_error(R"({"cmd":"reload"})"), "unknown variant `reload`, " + expected + " at line 1 column 15");
    EXPECT_EQ(read_error(written(C::AudioReady{1.5f, "/tmp/x.wav", 0.0})),
              "unknown variant `audio_ready`, " + expected + " at line 1 column 20");
    EXPECT_EQ(read_error(R"({"cmd":"Seek","ms":1})"), "unknown variant `Seek`, " + expected + " at line 1 column 13");

    auto quit = lumo::command_variant_from_name("quit");
    ASSERT_TRUE(quit);
    // The result is the variant index, not the place in the list of readable names: quit is the
    // 39th name listed, yet its index is 41 because the internal variants keep their slots.
    EXPECT_EQ(*quit, 41u);
    EXPECT_EQ(lumo::command_variant_from_name("set_ffmpeg_bins").value(), 37u);
    EXPECT_EQ(lumo::command_variant_from_name("probe").value(), 0u);
    // Looking up a name directly gives the same message without a position, as there is no line to
    // point into.
    EXPECT_EQ(lumo::command_variant_from_name("reload").error().message(),
              "unknown variant `reload`, " + expected);
}

TEST(CommandReader, FindsTheTagAnywhereAndInTheArrayForm) {
    struct Case {
        const char* line;
        Command expected;
    };
    const Case cases[] = {
        {R"({"ms":1.5,"cmd":"seek"})", C::Seek{1.5f}},
        {R"({"x":1,"cmd":"set_skin","skin":"s","force_colours":true})", C::SetSkin{"s", true}},
        {R"(["seek",1.5])", C::Seek{1.5f}},
        {R"(["pause"])", C::Pause{}},
        {R"({"cmd":"pause","x":1,"y":[{"z":null}]})", C::Pause{}},
        {R"({"c\u006dd":"quit"})", C::Quit{}},
        {" \t{\"cmd\" : \"status\" }\r\n ", C::Status{}},
        {R"([ "set_fps" , 30 ])", C::SetFps{30}},
    };
    for (const auto& c : cases) {
        auto read = Command::deserialize(c.line);
        ASSERT_TRUE(read) << c.line << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.line;
    }
}

TEST(CommandReader, ReportsLineErrorsWithTheirPosition) {
    struct Case {
        const char* line;
        const char* error;
    };
    // A scalar of the wrong type is reported at its last byte, but a map or sequence used as the
    // tag at the byte before its opening bracket, as with {"a":1} at column 7. A repeated cmd is
    // reported just before its colon, so a space there moves the column from 20 to 21. Many rows
    // put the bad value in x, a field pause does not use: ignored values must still be valid JSON.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {R"("seek")", R"(invalid type: string "seek", expected internally tagged enum Command at line 1 column 6)"},
        {"5", "invalid type: integer `5`, expected internally tagged enum Command at line 1 column 1"},
        {"-2.5", "invalid type: floating point `-2.5`, expected internally tagged enum Command at line 1 column 4"},
        {"null", "invalid type: null, expected internally tagged enum Command at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected internally tagged enum Command at line 1 column 4"},
        {"{}", "missing field `cmd` at line 1 column 2"},
        {"[]", "missing field `cmd` at line 1 column 2"},
        {R"({"ms":1})", "missing field `cmd` at line 1 column 8"},
        {R"({"cmd":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 8"},
        {R"({"cmd":null})", "invalid type: null, expected variant identifier at line 1 column 11"},
        {R"({"cmd":{"a":1}})", "invalid type: map, expected variant identifier at line 1 column 7"},
        {R"([["seek"]])", "invalid type: sequence, expected variant identifier at line 1 column 1"},
        {R"({"cmd":"pause","cmd":"pause"})", "duplicate field `cmd` at line 1 column 20"},
        {R"({"cmd":"pause","cmd" :"seek"})", "duplicate field `cmd` at line 1 column 21"},
        {R"({"cmd":"pause"} x)", "trailing characters at line 1 column 17"},
        {R"({"cmd":"pause"}})", "trailing characters at line 1 column 16"},
        {"{\"cmd\":\"pause\"}\n\nx", "trailing characters at line 3 column 1"},
        {R"({"cmd":"pause")", "EOF while parsing an object at line 1 column 14"},
        {R"({"cmd" "pause"})", "expected `:` at line 1 column 8"},
        {R"({"cmd":"pause" "x":1})", "expected `,` or `}` at line 1 column 16"},
        {R"(["pause" 1])", "expected `,` or `]` at line 1 column 10"},
        {R"([)", "EOF while parsing a list at line 1 column 1"},
        {R"(["pause",)", "EOF while parsing a value at line 1 column 9"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"cmd":"pause",})", "trailing comma at line 1 column 16"},
        {R"(["pause",])", "trailing comma at line 1 column 10"},
        {R"({"cmd":"pause","x":tru})", "expected ident at line 1 column 23"},
        {R"({"cmd":"pause","x":nul)", "EOF while parsing a value at line 1 column 22"},
        {R"({"cmd":"pause","x":01})", "invalid number at line 1 column 21"},
        {R"({"cmd":"pause","x":-})", "invalid number at line 1 column 21"},
        {R"({"cmd":"pause","x":1.})", "invalid number at line 1 column 22"},
        {R"({"cmd":"pause","x":1e})", "invalid number at line 1 column 22"},
        {R"({"cmd":"seek","ms":1e400})", "number out of range at line 1 column 24"},
        {R"({"cmd":"pause","x":"\q"})", "invalid escape at line 1 column 22"},
        {R"({"cmd":"pause","x":"\u12G4"})", "invalid escape at line 1 column 26"},
        {R"({"cmd":"pause","x":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 26"},
        {R"({"cmd":"pause","x":"\ud800x"})", "unexpected end of hex escape at line 1 column 27"},
        {R"({"cmd":"pause","x":"a)", "EOF while parsing a string at line 1 column 21"},
        {"{\"cmd\":\"pause\",\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        {"{\"cmd\":\"pause\",\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 22"},
        {"{\"cmd\":\"pause\",\n\"x\":?}", "expected value at line 2 column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.line), c.error) << c.line;
}

// The object form of pause ignores extra fields, but extra array elements are an error. The
// reported length leaves out the tag, so ["quit",1,{}] has length 2.
TEST(CommandReader, UnitVariantsTakeNoElementsInTheArrayForm) {
    EXPECT_EQ(read_error(R"(["pause",1])"), "invalid length 1, expected 0 elements in sequence");
    EXPECT_EQ(read_error(R"(["quit",1,{}])"), "invalid length 2, expected 0 elements in sequence");
}

TEST(CommandReader, AcceptsNestingUpToItsLimitAndRefusesDeeper) {
    // Builds balanced brackets, so depth is the sole reason such a line can be refused. The prefix
    // before the first bracket is 19 bytes long, which the expected columns below rely on.
    const auto nested = [](int levels) {
        return R"({"cmd":"pause","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    EXPECT_TRUE(Command::deserialize(nested(126)));  // with the outer object, 127 levels
    // The 128th opening bracket stands at byte 19 + 126.
    EXPECT_EQ(read_error(nested(127)), "recursion limit exceeded at line 1 column 146");
    // The brackets are never closed, yet the error is the depth limit and not an early end of
    // input: reading stops at the same bracket however long the line is.
    EXPECT_EQ(read_error(R"({"cmd":"pause","x":)" + std::string(100000, '[')),
              "recursion limit exceeded at line 1 column 146");
    // Objects count towards the same limit as arrays. Each level adds five bytes, so the 127th
    // inner brace is at column 19 + 126 * 5 + 1 = 650.
    std::string objects = R"({"cmd":"pause","x":)";
    for (int i = 0; i < 200; ++i) objects += R"({"a":)";
    EXPECT_EQ(read_error(objects), "recursion limit exceeded at line 1 column 650");
    // The outer array uses up one level just as the outer object does. Its prefix is 9 bytes, so
    // the 127th inner bracket is at column 9 + 127 = 136.
    EXPECT_EQ(read_error(R"(["pause",)" + std::string(200, '[')), "recursion limit exceeded at line 1 column 136");
}

} // namespace
