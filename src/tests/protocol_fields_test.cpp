/*
 * Checks how Command::deserialize treats single field values: which ones it accepts and what they
 * become, and which message it gives for those it refuses. The first two tests run tables of lines
 * through the reader, and the third sends generated floats through serialize and back. Small
 * commands stand in for the field types: seek for f32, set_fps for u32, set_fail for booleans and
 * set_audio_device for optional strings.
 */
#include "src/protocol/command.hpp"
#include "src/tests/protocol_printers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using lumo::Command;
using C = lumo::Command;

TEST(CommandFields, ReadValuesOfTheirTypeUnchanged) {
    struct Case {
        const char* line;
        Command expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {R"({"cmd":"seek","ms":1000})", C::Seek{1000.0f}},
        {R"({"cmd":"seek","ms":1000.5})", C::Seek{1000.5f}},
        {R"({"cmd":"seek","ms":1e39})", C::Seek{inf}},
        {R"({"cmd":"seek","ms":-1e39})", C::Seek{-inf}},
        {R"({"cmd":"seek","ms":0.1})", C::Seek{0.1f}},
        {R"({"cmd":"seek","ms":16777217})", C::Seek{16777216.0f}},
        {R"({"cmd":"seek","ms":-7})", C::Seek{-7.0f}},
        {R"({"cmd":"seek","ms":1e-400})", C::Seek{0.0f}},
        {R"({"cmd":"seek","ms":123456789012345678901234567890})", C::Seek{1.2345679e29f}},
        {R"({"cmd":"set_volume","v":1.5})", C::SetVolume{1.5f}},
        {R"({"cmd":"set_volume","v":-3})", C::SetVolume{-3.0f}},
        {R"({"cmd":"seek","ms":5,"other":[{"a":1},{"b":[null,true]}]})", C::Seek{5.0f}},
        {R"({"cmd":"set_fps","fps":60})", C::SetFps{60}},
        {R"({"cmd":"set_fps","fps":4294967295})", C::SetFps{4294967295u}},
        {R"({"cmd":"set_fps","fps":0})", C::SetFps{0}},
        {R"({"cmd":"set_audio_device"})", C::SetAudioDevice{}},
        {R"({"cmd":"set_audio_device","id":null})", C::SetAudioDevice{}},
        {R"({"cmd":"set_audio_device","id":"pulse:x"})", C::SetAudioDevice{"pulse:x"}},
        {R"({"cmd":"set_skin","force_colours":true})", C::SetSkin{std::nullopt, true}},
        {R"({"cmd":"set_skin","force_colours":false,"skin":""})", C::SetSkin{"", false}},
        {R"({"cmd":"set_ffmpeg_bins"})", C::SetFfmpegBins{}},
        {R"({"cmd":"set_ffmpeg_bins","ffprobe":"/opt/ffprobe"})", C::SetFfmpegBins{std::nullopt, "/opt/ffprobe"}},
        {R"({"cmd":"set_fail","\u006fn":true})", C::SetFail{true}},
        {R"({"cmd":"set_render_mode","mode":"fs_pause","Mode":5})", C::SetRenderMode{"fs_pause"}},
        {R"({"cmd":"probe","path":"C:\\maps\\\u8c31.osz"})", C::Probe{"C:\\maps\\谱.osz"}},
        {R"({"cmd":"probe","path":"\ud83c\udfb5"})", C::Probe{"\xf0\x9f\x8e\xb5"}},
        {R"(["set_skin",null,true])", C::SetSkin{std::nullopt, true}},
        {R"(["set_upscale","fsr","l"])", C::SetUpscale{"fsr", "l"}},
        {R"(["set_volume",1])", C::SetVolume{1.0f}},
    };
    for (const auto& c : cases) {
        auto read = Command::deserialize(c.line);
        // The line is part of the message because the rows have no names of their own.
        ASSERT_TRUE(read) << c.line << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.line;
    }
}

TEST(CommandFields, RefuseTheFirstFaultWithoutAPosition) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Faults surface in reading order. With "on":1 before "on":true the wrong type is named; with
    // the two swapped, the repeated key is named before its value is looked at. Absent fields come
    // last, in declared order, so set_upscale with neither field names `mode`. An integer out of
    // range is an "invalid value", but 18446744073709551616 is 2^64, one past the 64-bit range,
    // and is treated as a float. In arrays a wrong type wins over a wrong length, and
    // set_ffmpeg_bins needs both values there although the object form may omit them.
    const Case cases[] = {
        {R"({"cmd":"seek"})", "missing field `ms`"},
        {R"({"cmd":"seek","ms":1,"ms":1})", "duplicate field `ms`"},
        {R"({"cmd":"seek","ms":"1"})", R"(invalid type: string "1", expected f32)"},
        {R"({"cmd":"seek","ms":[1]})", "invalid type: sequence, expected f32"},
        {R"({"cmd":"seek","ms":{}})", "invalid type: map, expected f32"},
        {R"({"cmd":"seek","ms":true})", "invalid type: boolean `true`, expected f32"},
        {R"({"cmd":"seek","ms":null})", "invalid type: null, expected f32"},
        {R"({"cmd":"set_fail","on":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"cmd":"set_fail","on":null})", "invalid type: null, expected a boolean"},
        {R"({"cmd":"set_fail","On":true})", "missing field `on`"},
        {R"({"cmd":"set_fail","on":"a\"b\\"})", R"(invalid type: string "a\"b\\", expected a boolean)"},
        {R"({"cmd":"set_fail","on":1,"on":true})", "invalid type: integer `1`, expected a boolean"},
        {R"({"cmd":"set_fail","on":true,"on":1})", "duplicate field `on`"},
        {R"({"cmd":"set_fps","fps":60.0})", "invalid type: floating point `60.0`, expected u32"},
        {R"({"cmd":"set_fps","fps":6e1})", "invalid type: floating point `60.0`, expected u32"},
        {R"({"cmd":"set_fps","fps":0.5})", "invalid type: floating point `0.5`, expected u32"},
        {R"({"cmd":"set_fps","fps":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"cmd":"set_fps","fps":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"cmd":"set_fps","fps":18446744073709551616})",
         "invalid type: floating point `18446744073709551616.0`, expected u32"},
        {R"({"cmd":"set_audio_device","id":null,"id":"x"})", "duplicate field `id`"},
        {R"({"cmd":"set_audio_device","id":7})", "invalid type: integer `7`, expected a string"},
        {R"({"cmd":"set_skin","skin":"s"})", "missing field `force_colours`"},
        {R"({"cmd":"set_skin","skin":5})", "invalid type: integer `5`, expected a string"},
        {R"({"cmd":"set_upscale"})", "missing field `mode`"},
        {R"({"cmd":"set_upscale","mode":"fsr"})", "missing field `quality`"},
        {R"({"cmd":"set_upscale","quality":"l"})", "missing field `mode`"},
        {R"({"cmd":"probe","path":null})", "invalid type: null, expected a string"},
        {R"(["set_fail"])", "invalid length 0, expected struct variant Command::SetFail with 1 element"},
        {R"(["set_fail",true,false])", "invalid length 2, expected 1 element in sequence"},
        {R"(["set_fail",1,2])", "invalid type: integer `1`, expected a boolean"},
        {R"(["set_skin",null])", "invalid length 1, expected struct variant Command::SetSkin with 2 elements"},
        {R"(["set_skin",null,true,0])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["set_upscale"])", "invalid length 0, expected struct variant Command::SetUpscale with 2 elements"},
        {R"(["set_ffmpeg_bins",null])",
         "invalid length 1, expected struct variant Command::SetFfmpegBins with 2 elements"},
        {R"(["probe"])", "invalid length 0, expected struct variant Command::Probe with 1 element"},
        {R"(["set_cursor_ripples"])",
         "invalid length 0, expected struct variant Command::SetCursorRipples with 1 element"},
    };
    for (const auto& c : cases) {
        auto read = Command::deserialize(c.line);
        // Asserted first, since error() has a meaning only when the read failed.
        ASSERT_FALSE(read) << c.line;
        EXPECT_EQ(read.error().message(), c.error) << c.line;
    }
}

// Every f32 the writer emits reads back to the same bits, across the whole range.
TEST(CommandFields, FloatsRoundTripBitForBit) {
    // A fixed seed makes each run test the same values. The unsigned arithmetic wraps at 2^32, the
    // increment is odd and the multiplier is one more than a multiple of four, so the sequence
    // passes through all 2^32 states before it repeats. The 200000 bit patterns used here are
    // therefore distinct.
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(state);
        // Infinities and NaNs have all eight exponent bits set, which is 1 pattern in 256. JSON
        // has no number for them, so they are left out.
        if (!std::isfinite(value)) continue;
        std::string line;
        ASSERT_TRUE(Command(C::Seek{value}).serialize(line));
        auto read = Command::deserialize(line);
        ASSERT_TRUE(read) << line;
        // Comparing bits is stricter than comparing floats: 0.0 == -0.0 holds, but their bits
        // differ, so a lost sign would be seen here.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read->get_if<C::Seek>()->ms), state) << line;
    }
}

} // namespace
