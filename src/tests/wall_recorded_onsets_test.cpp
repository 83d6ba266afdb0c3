// Hitsounds end to end, recorded from a private sink: the built renderer in a preview window
// under Xvfb. Every one-shot lands at its time from the music's marker clicks, moved by the
// offset; a slider's slide loop sounds while it runs; a pause is silent; after a seek nothing
// from before the target is heard.

#include "src/tests/wall_recorded_support.hpp"
#include "tools/testing/xvfb.hpp"

namespace lumo::wall::recorded {
namespace {

using audio::testing::PulseDaemon;
using lumo::testing::LumoRenderer;

// One run of a renderer on a private display, playing one set while the sink is recorded.
// `drive` sends what the run needs after the load; none when the renderer failed.
template <class Drive>
std::optional<std::vector<float>> record_run(const std::string& display, const PulseDaemon& daemon,
                                             const std::vector<std::string>& before_load, const std::string& load, Drive drive) {
    LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", display}}));
    const auto refuse = [&](std::string_view what) -> std::optional<std::vector<float>> {
        ADD_FAILURE() << what << "\n" << lumo.stderr_text();
        return std::nullopt;
    };
    if (!logged(lumo, "[audio] 音频管线就绪(设备已打开),换管")) return refuse("no output");
    if (!full_volume_at_60(lumo)) return refuse("settings");
    for (const auto& line : before_load) {
        if (!lumo.write_line(line)) return refuse(line);
    }
    Recording recording(daemon, "a");
    if (!lumo.write_line(load)) return refuse("load");
    const auto loaded = lumo.read_until<Event::Loaded>(20s);
    if (!loaded || !loaded->has_audio) return refuse("no loaded with audio");
    if (!drive(lumo)) return refuse("drive");
    if (!lumo.read_until<Event::Ended>(40s)) return refuse("no ended");
    std::this_thread::sleep_for(300ms);
    auto heard = recording.stop();
    lumo.close_stdin();
    EXPECT_EQ(lumo.wait_exit(10s), 0);
    return heard;
}

// Each hitsound −5..+45 ms after its time (one frame and one mixer block late at most), counted
// from a marker heard at `marker_ms`; none missing or doubled.
void on_time(Problems& problems, const std::vector<std::size_t>& hits, std::size_t marker, double marker_ms,
             const std::vector<double>& times, const std::string& what) {
    problems.check(hits.size() == times.size(),
                   what + ": " + std::to_string(hits.size()) + " hitsounds for " + std::to_string(times.size()));
    for (std::size_t i = 0; i < std::min(hits.size(), times.size()); ++i) {
        problems.between(ms_between(marker, hits[i]) + marker_ms - times[i], -5.0, 45.0, what + " at " + std::to_string(times[i]));
    }
}

TEST(WallRecordedOnsets, HitsoundsAndTheSlideLoopFollowTheOffset) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    // Markers in the music at 1 s and 9 s. The set's hitnormal is one click; its slide is a
    // quiet tone, well under the onset threshold; its tick is silent.
    audio::testing::write_test_wav(set.path() / "audio.wav", clicks_at(10.0, {1000, 9000}));
    audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", clicks_at(0.1, {0}, hit_level));
    audio::testing::write_test_wav(set.path() / "normal-sliderslide.wav", audio::testing::sine(440, 0.5, 0.1));
    audio::testing::write_test_wav(set.path() / "normal-slidertick.wav", clicks_at(0.05, {}));
    std::vector<double> times;
    std::string objects;
    for (int i = 0; i < 16; ++i) {
        times.push_back(1500 + 300 * i);
        objects += circle_at(1500 + 300 * i);
    }
    // 280 px at 1.4 × 100 px per 500 ms beat: the slider runs 6500..7500, its head and tail heard.
    constexpr double slider_start = 6500, slider_end = 7500;
    objects += "100,192,6500,2,0,L|380:192,1,280\n";
    times.push_back(slider_start);
    times.push_back(slider_end);
    write_map(set.path() / "map.osu", objects);

    for (const float offset : {0.0f, 100.0f}) {
        const std::string what = "offset " + std::to_string(offset);
        const auto check = [&](const std::vector<float>& heard) {
            Problems problems;
            const auto onsets = onsets_of(heard);
            const auto markers = markers_of(onsets);
            problems.check(markers.size() == 2, "two markers");
            if (!problems.none()) return problems;
            problems.near(ms_between(markers[0], markers[1]), 8000.0, 1.0, "marker spacing");
            // Every one-shot `offset` earlier than its time.
            std::vector<double> due;
            for (double t : times) due.push_back(t - offset);
            on_time(problems, hits_of(onsets), markers[0], 1000.0, due, what);
            // The slide sounds from the head to the tail, and not before or after.
            const auto at = [&](double ms) { return markers[0] + frame_at(ms - 1000.0 - offset); };
            problems.check(rms_between(heard, at(slider_start + 60), at(slider_end - 30)) > 0.03, "the slide heard");
            problems.check(peak_between(heard, at(6000 + 60), at(slider_start - 10)) < 0.005, "no slide before the slider");
            problems.check(peak_between(heard, at(slider_end + 80), at(8900 + offset)) < 0.005, "no slide after the slider");
            return problems;
        };
        Problems problems;
        std::string heard_text;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto heard = record_run(x.display(), daemon, {R"({"cmd":"set_offset","ms":)" + std::to_string(offset) + "}"},
                                          load_line(set.path() / "map.osu"), [](LumoRenderer&) { return true; });
            ASSERT_TRUE(heard.has_value()) << what;
            problems = check(*heard);
            heard_text = describe(onsets_of(*heard));
            if (problems.none()) break;
        }
        problems.report(heard_text);
        RecordProperty("heard_" + std::to_string(static_cast<int>(offset)), heard_text);
    }
}

TEST(WallRecordedOnsets, APauseIsSilentAndASeekLeavesThePastUnheard) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    // A faint tone under the markers, so that music still playing in a pause would be heard.
    audio::testing::write_test_wav(set.path() / "audio.wav", clicks_at(20.0, {1000, 11000, 19000}, marker_level, 0.03f));
    audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", clicks_at(0.1, {0}, hit_level));
    std::string objects;
    std::vector<double> after_seek;
    for (int t = 1625; t <= 18625; t += 250) {
        objects += circle_at(t);
        if (t >= 10000) after_seek.push_back(t);
    }
    write_map(set.path() / "map.osu", objects);

    constexpr auto pause_for = 1500ms;
    const auto drive = [&](LumoRenderer& lumo) {
        // Play, pause, play on, then pause and seek while paused.
        if (!status_from(lumo, 3000) || !lumo.write_line(R"({"cmd":"pause"})")) return false;
        std::this_thread::sleep_for(pause_for);
        if (!lumo.write_line(R"({"cmd":"resume"})") || !status_from(lumo, 5000)) return false;
        if (!lumo.write_line(R"({"cmd":"pause"})") || !lumo.write_line(R"({"cmd":"seek","ms":10000})")) return false;
        std::this_thread::sleep_for(pause_for);
        return lumo.write_line(R"({"cmd":"resume"})");
    };
    const auto check = [&](const std::vector<float>& heard) {
        Problems problems;
        const auto onsets = onsets_of(heard);
        const auto markers = markers_of(onsets);
        problems.check(markers.size() == 3, "three markers");
        if (!problems.none()) return problems;
        problems.near(ms_between(markers[1], markers[2]), 8000.0, 1.0, "marker spacing after the seek");

        // Before the 11 s marker: the hitsounds from 1625 on, 250 ms apart but for the two
        // pauses. Each pause is a gap without a hitsound, and for most of its length without
        // the tone.
        std::vector<std::size_t> gaps;
        const auto hits = hits_of(onsets);
        for (std::size_t i = 1; i < hits.size() && hits[i] < markers[1]; ++i) {
            const double gap = ms_between(hits[i - 1], hits[i]);
            if (gap > 400) {
                gaps.push_back(i);
            } else {
                problems.near(gap, 250.0, 50.0, "hitsound spacing before hit " + std::to_string(i));
            }
        }
        problems.check(gaps.size() == 2, "two pauses");
        if (gaps.size() != 2) return problems;
        // Up to the first pause, each at its time from the first marker.
        std::vector<double> before_pause;
        for (std::size_t i = 0; i < gaps[0]; ++i) before_pause.push_back(1625.0 + 250.0 * static_cast<double>(i));
        on_time(problems, std::vector<std::size_t>(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(gaps[0])), markers[0],
                1000.0, before_pause, "before the pause");
        for (const auto i : gaps) {
            const double quiet = static_cast<double>(longest_quiet(heard, hits[i - 1] + frame_at(50), hits[i], 0.01f)) / frames_per_ms;
            problems.check(quiet >= 1200.0, "silence in the pause before hit " + std::to_string(i) + ": " + std::to_string(quiet) + " ms");
        }
        // After the seek: exactly the hitsounds from 10 s on, each at its time from the markers.
        const std::vector<std::size_t> later(hits.begin() + static_cast<std::ptrdiff_t>(gaps[1]), hits.end());
        on_time(problems, later, markers[1], 11000.0, after_seek, "after the seek");
        problems.check(rms_between(heard, markers[1] + frame_at(20), markers[1] + frame_at(220)) > 0.01, "the music after the seek");
        return problems;
    };
    Problems problems;
    std::string heard_text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto heard = record_run(x.display(), daemon, {R"({"cmd":"set_fade","on":false})"}, load_line(set.path() / "map.osu"), drive);
        ASSERT_TRUE(heard.has_value());
        problems = check(*heard);
        heard_text = describe(onsets_of(*heard));
        if (problems.none()) break;
    }
    problems.report(heard_text);
    RecordProperty("heard", heard_text);
}

// The music plays on through a pause's fade-out while the clock holds. After the resume every
// hitsound is heard once, the ones due in that fade and at the resume among them, each on time
// to the music.
TEST(WallRecordedOnsets, AfterAFadedPauseEveryHitsoundIsHeardOnceOnTime) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    audio::testing::write_test_wav(set.path() / "audio.wav", clicks_at(11.0, {1000, 9500}));
    audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", clicks_at(0.1, {0}, hit_level));
    std::string objects;
    std::vector<double> times;
    for (int t = 1625; t <= 9125; t += 250) {
        objects += circle_at(t);
        times.push_back(t);
    }
    write_map(set.path() / "map.osu", objects);

    const auto drive = [&](LumoRenderer& lumo) {
        if (!status_from(lumo, 4000) || !lumo.write_line(R"({"cmd":"pause"})")) return false;
        std::this_thread::sleep_for(3s);
        return lumo.write_line(R"({"cmd":"resume"})");
    };
    const auto check = [&](const std::vector<float>& heard) {
        Problems problems;
        const auto onsets = onsets_of(heard);
        const auto markers = markers_of(onsets);
        const auto hits = hits_of(onsets);
        problems.check(markers.size() == 2, "two markers");
        problems.check(hits.size() == times.size(), std::to_string(hits.size()) + " hitsounds for " + std::to_string(times.size()));
        if (!problems.none()) return problems;
        // The pause is the one long gap; before it the hitsounds follow the first marker, after
        // it the second.
        std::size_t resumed = 0;
        for (std::size_t i = 1; i < hits.size(); ++i) {
            if (ms_between(hits[i - 1], hits[i]) > 1500) resumed = i;
        }
        problems.check(resumed > 0, "a pause between two hitsounds");
        if (!problems.none()) return problems;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const bool before = i < resumed;
            problems.between(ms_between(markers[before ? 0 : 1], hits[i]) + (before ? 1000.0 : 9500.0) - times[i], -5.0, 45.0,
                             "at " + std::to_string(times[i]));
        }
        return problems;
    };
    Problems problems;
    std::string heard_text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto heard = record_run(x.display(), daemon, {}, load_line(set.path() / "map.osu"), drive);
        ASSERT_TRUE(heard.has_value());
        problems = check(*heard);
        heard_text = describe(onsets_of(*heard));
        if (problems.none()) break;
    }
    problems.report(heard_text);
    RecordProperty("heard", heard_text);
}

} // namespace
} // namespace lumo::wall::recorded
