#include "src/settings/settings.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using lumo::Settings;

std::string golden() { return lumo::testing::read_file(lumo::testing::source_dir() / "src/tests/data/settings-golden.json"); }

TEST(SettingsWrite, PrettyFormOfTheGoldenFileIsByteExact) {
    const std::string text = golden();
    ASSERT_FALSE(text.empty());
    const auto s = Settings::deserialize(text);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    EXPECT_EQ(s->to_pretty(), text);
    EXPECT_EQ(s->collection, "最爱 \"quoted\" \\ back");
    ASSERT_EQ(s->playlist.size(), 2u);
    EXPECT_EQ(s->playlist[0].title, "Line\nbreak\ttab\x01");
    EXPECT_EQ(s->playlist_pos, std::numeric_limits<std::uint64_t>::max());
}

TEST(SettingsWrite, CompactFormOfTheDefaults) {
    EXPECT_EQ(Settings::defaults().to_value(),
              R"({"path":null,"diff":null,"fail":false,"speed":1.0,"loop_playback":false,"autostart":false,)"
              R"("source":"lazer","lazer_dir":null,"stable_dir":null,"play_mode":"list_order","collection":null,)"
              R"("volume":0.6,"hitsound":true,"beatmap_hitsounds":true,"hits_volume":0.6,"master_volume":0.6,)"
              R"("fade_audio":true,"audio_device":null,"audio_offset_ms":0.0,"hud":false,"pp":false,)"
              R"("reduce_anim":false,"break_lighten":false,"cursor":true,"cursor_size":1.0,"snaking_in":true,)"
              R"("snaking_out":true,"cursor_trail":true,"cursor_ripples":false,"gameplay_hidden":false,)"
              R"("render_mode":"always","ffmpeg":null,"ffprobe":null,"bg_opacity":0.7,"hidden":false,)"
              R"("storyboard":true,"skin":null,"force_skin_colours":false,"upscale":"off","upscale_quality":"m",)"
              R"("monitor":null,"debug_window":false,"fps":0,"target_star":null,"star_min":0.0,"lazer_set":null,)"
              R"("lazer_sha2":null,"close_action":null,"log_enabled":false,"dblclick_add":false,"quick_add":true,)"
              R"("quick_mods":0,"playlist":[],"playlist_pos":0})");
}

TEST(SettingsWrite, PrettyFormFrameAndEmptyPlaylist) {
    const std::string text = Settings::defaults().to_pretty();
    EXPECT_TRUE(text.starts_with("{\n  \"path\": null,\n  \"diff\": null,\n  \"fail\": false,\n  \"speed\": 1.0,\n"));
    EXPECT_NE(text.find("\n  \"playlist\": [],\n  \"playlist_pos\": 0\n}"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n}"));
}

TEST(SettingsWrite, ValueForms) {
    struct Case {
        float f;
        const char* text;
    };
    const Case floats[] = {{0.1f, "0.1"},        {1.0f, "1.0"},    {-0.0f, "-0.0"},       {16777216.0f, "16777216.0"},
                           {1e20f, "1e+20"},     {3.4028235e38f, "3.4028235e+38"},        {1e-7f, "1e-07"},
                           {std::numeric_limits<float>::quiet_NaN(), "null"},
                           {std::numeric_limits<float>::infinity(), "null"}};
    for (const auto& c : floats) {
        Settings s;
        s.audio_offset_ms = c.f;
        EXPECT_NE(s.to_value().find(std::string("\"audio_offset_ms\":") + c.text + ","), std::string::npos) << c.text;
    }
    Settings s;
    s.star_min = 0.1 + 0.2;
    s.target_star = 7.0;
    s.monitor = std::string("ctl\x1f\x7f", 5);
    EXPECT_NE(s.to_value().find(R"("target_star":7.0,"star_min":0.30000000000000004,)"), std::string::npos);
    EXPECT_NE(s.to_value().find(R"("monitor":"ctl\u001f)" "\x7f\""), std::string::npos);
}

// Text that is not UTF-8 (a path can hold any bytes) must not make the saved file unreadable.
TEST(SettingsWrite, IllFormedTextIsWrittenReadable) {
    Settings s;
    lumo::SavedTrack track;
    track.set_id = "/mnt/\xFFosu";
    s.playlist.push_back(track);
    const auto back = Settings::deserialize(s.to_pretty());
    ASSERT_TRUE(back.has_value()) << back.error().message();
    ASSERT_EQ(back->playlist.size(), 1u);
    EXPECT_EQ(back->playlist[0].set_id, "/mnt/\xEF\xBF\xBDosu");
}

TEST(SettingsWrite, BothFormsReadBackToTheSameRecord) {
    const Settings golden_record = Settings::deserialize(golden()).value();
    for (const Settings& s : {Settings::defaults(), golden_record}) {
        EXPECT_EQ(Settings::deserialize(s.to_pretty()).value(), s);
        EXPECT_EQ(Settings::deserialize(s.to_value()).value(), s);
    }
}

} // namespace
