#include "src/settings/settings.hpp"
#include "src/settings/settings_fields.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using lumo::PlayMode;
using lumo::Settings;

std::vector<std::string> keys_of(const Settings& s) {
    std::vector<std::string> keys;
    lumo::settings_fields::for_each_field(s, [&](std::string_view key, const auto&, bool) { keys.emplace_back(key); });
    return keys;
}

TEST(SettingsRecord, HasTheFiftyFourKeysInFileOrder) {
    const auto keys = keys_of(Settings::defaults());
    ASSERT_EQ(keys.size(), 54u);
    EXPECT_EQ(keys.front(), "path");
    EXPECT_EQ(keys[2], "fail");
    EXPECT_EQ(keys[29], "gameplay_hidden");
    EXPECT_EQ(keys.back(), "playlist_pos");
    std::vector<std::string> required;
    const Settings defaults = Settings::defaults();
    lumo::settings_fields::for_each_field(defaults, [&](std::string_view key, const auto&, bool req) {
        if (req) required.emplace_back(key);
    });
    EXPECT_EQ(required, (std::vector<std::string>{"fail", "speed", "autostart", "gameplay_hidden"}));
}

TEST(SettingsRecord, DefaultsMatchTheWhenAbsentColumn) {
    const Settings s = Settings::defaults();
    // Booleans: exactly these are on.
    const std::vector<std::string> on = {"hitsound", "beatmap_hitsounds", "fade_audio", "cursor", "snaking_in",
                                         "snaking_out", "cursor_trail", "storyboard", "quick_add"};
    lumo::settings_fields::for_each_field(s, [&](std::string_view key, const auto& field, bool) {
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, bool>) {
            const bool expected = std::find(on.begin(), on.end(), key) != on.end();
            EXPECT_EQ(field, expected) << key;
        }
    });
    // The f32 defaults are the nearest floats to 0.6, 0.7 and 1.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.volume), 0x3F19999Au);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.hits_volume), 0x3F19999Au);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.master_volume), 0x3F19999Au);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.bg_opacity), 0x3F333333u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.speed), 0x3F800000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.cursor_size), 0x3F800000u);
    EXPECT_EQ(s.audio_offset_ms, 0.0f);
    EXPECT_EQ(s.source, "lazer");
    EXPECT_EQ(s.render_mode, "always");
    EXPECT_EQ(s.upscale, "off");
    EXPECT_EQ(s.upscale_quality, "m");
    EXPECT_EQ(s.play_mode, PlayMode::list_order);
    EXPECT_EQ(s.fps, 0u);
    EXPECT_EQ(s.quick_mods, 0u);
    EXPECT_EQ(s.playlist_pos, 0u);
    EXPECT_EQ(s.star_min, 0.0);
    EXPECT_FALSE(s.target_star.has_value());
    EXPECT_FALSE(s.path || s.diff || s.lazer_dir || s.stable_dir || s.collection || s.audio_device || s.ffmpeg ||
                 s.ffprobe || s.skin || s.monitor || s.lazer_set || s.lazer_sha2 || s.close_action);
    EXPECT_TRUE(s.playlist.empty());

    const lumo::SavedTrack track;
    EXPECT_EQ(track, (lumo::SavedTrack{"", std::nullopt, 0, "", "", 0.0}));
}

TEST(PlayModeNames, RoundTripAndRefuseOthers) {
    for (const auto mode : {PlayMode::single_loop, PlayMode::list_order, PlayMode::random}) {
        EXPECT_EQ(lumo::parse_play_mode(lumo::play_mode_name(mode)), mode);
    }
    EXPECT_EQ(static_cast<int>(PlayMode::single_loop), 0);
    EXPECT_EQ(static_cast<int>(PlayMode::random), 2);
    for (const char* other : {"Random", "shuffle", "", " list_order"}) EXPECT_FALSE(lumo::parse_play_mode(other)) << other;
}

TEST(RenderMode, OnlyTheExactKnownNamesStay) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"off", "off"},           {"always", "always"},     {"fs_pause", "fs_pause"},
                          {"fs_sleep", "fs_sleep"}, {"autopause", "autopause"}, {"Always", "always"},
                          {"fullscreen", "always"}, {"", "always"},           {"off ", "always"}};
    for (const auto& c : cases) {
        Settings s;
        s.render_mode = c.in;
        s.normalise_render_mode();
        EXPECT_EQ(s.render_mode, c.out) << c.in;
    }
}

} // namespace
