// Loading a beatmap on the hand-stepped platform (nothing drawn: render mode off): the set file
// lookups, the sample keys and their cache, the duration rule, and what a load that stops leaves.

#include "platform/audio/decode_sound.hpp"
#include "platform/audio/null_output.hpp"
#include "platform/audio/tests/audio_fixtures.hpp"
#include "quillon/hitsound/wav.hpp"
#include "src/tests/wall_support.hpp"
#include "src/loader/folder_key.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/map_source.hpp"
#include "src/wall/monitor_placement.hpp"
#include "src/wall/probe_duration.hpp"
#include "src/wall/render_size.hpp"
#include "src/wall/sample_cache.hpp"
#include "src/wall/sample_key.hpp"
#include "src/wall/set_file_map.hpp"
#include "src/wall/track_duration.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <limits>
#include <thread>

namespace lumo::wall {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Three circles, the last at 2000 ms; the music file is named but may be absent.
std::string beatmap(const std::string& audio = "audio.wav") {
    // The fifth field of each circle is its hitsound: 0 for the plain hit, 2 for a whistle, 8 for
    // a clap. A load therefore has more than one sample to look up. The circles also set the
    // play's length, which the duration checks rest on.
    return "osu file format v14\n[General]\nAudioFilename: " + audio +
           "\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\nVersion:v\nCreator:c\n"
           "[Difficulty]\nSliderMultiplier:1.4\nSliderTickRate:1\nCircleSize:4\nApproachRate:9\n"
           "[TimingPoints]\n0,500,4,2,0,100,1,0\n[HitObjects]\n"
           "256,192,1000,1,0,0:0:0:0:\n100,100,1500,1,2,0:0:0:0:\n300,300,2000,1,8,0:0:0:0:\n";
}

std::string silent_wav(double seconds) {
    // The cast cuts to whole frames before the doubling for stereo, so the count of values is even
    // for any length. For example 0.5 s gives 22050 frames and 44100 values.
    const auto values = std::vector<float>(static_cast<std::size_t>(seconds * 44100) * 2, 0.0f);
    const auto bytes = quillon::hitsound::transcode_to_wav(values);
    return std::string(bytes.begin(), bytes.end());
}

// Whether a manifest is present picks the kind of set: without one the path is a beatmap in a
// folder or an archive, with one the files are found through the list.
Command load_of(const fs::path& path, std::optional<std::vector<VFile>> manifest = std::nullopt) {
    LoadCommand c;
    c.path = path.string();
    c.manifest = std::move(manifest);
    return Command{c};
}

struct LoadApp : testing::AppFixture {
    LoadApp() { app.render_mode = 4; }
    // A destructor's body runs before the members and the base are destroyed, so the renders end
    // while the app and the log still exist.
    ~LoadApp() { testing::end_tempo_renders(app); }
    testing::CapturingSink log;
};

TEST(WallSetFileMap, NamesAreNormalisedAndTheFirstEntryWins) {
    const std::vector<VFile> files{{"Audio\\Song.MP3", "/store/1"}, {"audio/song.mp3", "/store/2"},
                                   {"  \"BG.JPG\" ", "/store/3"}, {"hit.wav", "/store/4"},
                                   {"ÄRGER.png", "/store/5"}};
    // Keys are lower case with forward slashes, and lose the blanks and quotes around them. The
    // first two entries therefore meet at "audio/song.mp3", where the earlier one stays. Lower
    // case reaches beyond ASCII, as the Ä shows.
    const SetFileMap map = build_set_file_map(files);
    struct Case {
        std::string name;
        std::optional<fs::path> found;
    };
    // The whole name is tried first, then its last part: "sub/hit.wav" falls back to "hit.wav".
    // The fall-back shortens the name asked for, never the key, so "song.mp3" does not find
    // "audio/song.mp3".
    for (const auto& c : std::vector<Case>{{"audio/song.mp3", "/store/1"},
                                          {"AUDIO\\SONG.mp3", "/store/1"},
                                          {"bg.jpg", "/store/3"},
                                          {"\"bg.jpg\"", "/store/3"},
                                          {"sub/hit.wav", "/store/4"},  // by its last part
                                          {"sub\\HIT.WAV", "/store/4"},
                                          {"ärger.PNG", "/store/5"},
                                          {"song.mp3", std::nullopt},  // the last part of a key is no key
                                          {"other/none.wav", std::nullopt}}) {
        EXPECT_EQ(find_folder_file(map, c.name), c.found) << c.name;
    }
    // Five files but four keys, because the two spellings of the song share one.
    EXPECT_EQ(map.size(), 4u);
}

TEST(WallSetFileMap, SampleLookupTriesTheExtensionsInOrder) {
    const SetFileMap map = build_set_file_map(std::vector<VFile>{
        {"soft-hitclap.ogg", "/s/ogg"}, {"soft-hitclap.mp3", "/s/mp3"}, {"drum-hitnormal", "/s/bare"}, {"x.wav", "/s/x"}});
    // The order of extensions decides, not the order of the list: .mp3 wins although .ogg was
    // entered first.
    EXPECT_EQ(set_sample_lookup(map, "soft-hitclap"), fs::path("/s/mp3"));
    // A file stored without any extension is found under its bare name too.
    EXPECT_EQ(set_sample_lookup(map, "drum-hitnormal"), fs::path("/s/bare"));
    // Both rules together: the folder is dropped to reach "x", and then an extension is tried to
    // reach "x.wav".
    EXPECT_EQ(set_sample_lookup(map, "sub\\x"), fs::path("/s/x"));
    EXPECT_EQ(set_sample_lookup(map, "normal-hitwhistle"), std::nullopt);
    EXPECT_EQ(SetSampleLookup(map).find("SOFT-HITCLAP"), fs::path("/s/mp3"));
}

TEST(WallSetFileMap, FirstOsbAndFileReadsGiveNothingOnFailure) {
    ScratchDir dir;
    const auto b = dir.write("b.osb", "[Events]\nb");
    const auto a = dir.write("a.osb", "[Events]\na");
    const auto bad = dir.write("bad.osb", "\xff\xfe");
    auto map = build_set_file_map(std::vector<VFile>{{"Z.osb", b.string()}, {"y/A.OSB", a.string()}});
    // The storyboard is chosen by the order of the keys, so the second file of the list wins here.
    EXPECT_EQ(first_osb_text(map), std::optional<std::string>("[Events]\na"));  // "y/a.osb" < "z.osb"
    // Gives the file's bytes as they are. The key is the name in the list, while the data comes
    // from the path behind it, which is b.osb.
    EXPECT_EQ(read_map_file(map, "z.osb"), (std::optional<std::vector<std::uint8_t>>(
                                                std::vector<std::uint8_t>{'[', 'E', 'v', 'e', 'n', 't', 's', ']', '\n', 'b'})));
    EXPECT_EQ(read_map_file(map, "missing.png"), std::nullopt);
    EXPECT_EQ(first_osb_text(build_set_file_map(std::vector<VFile>{{"a.osb", (dir.path / "gone.osb").string()}})),
              std::nullopt);
    // The bytes ff fe are not valid UTF-8, so the storyboard counts as absent instead of being
    // passed on damaged.
    EXPECT_EQ(first_osb_text(build_set_file_map(std::vector<VFile>{{"a.osb", bad.string()}})), std::nullopt);
    // The file holds good storyboard text, but its name in the list ends in .osu, and the name
    // decides.
    EXPECT_EQ(first_osb_text(build_set_file_map(std::vector<VFile>{{"a.osu", a.string()}})), std::nullopt);
}

SampleKey bank(std::string set, std::string name, std::uint32_t custom) {
    return SampleKey{SampleKey::Bank{std::move(set), std::move(name), custom}};
}
SampleKey file(std::string name) { return SampleKey{SampleKey::File{std::move(name)}}; }

TEST(WallSampleKeys, SortByTheirTextFormAndLoseRepeats) {
    using quillon::hitsound::HitsoundEvent;
    std::vector<HitsoundEvent> events(6);
    // An event that names a file gets a file key. Its set and sample name, filled in here as well,
    // leave no trace in the result.
    events[0] = {std::string("z.wav"), "hitnormal", "normal"};
    events[1].sample_set = "normal", events[1].sample_name = "hitnormal", events[1].custom_index = 2;
    events[2].sample_set = "normal", events[2].sample_name = "hitnormal", events[2].custom_index = 10;
    events[3].sample_set = "drum", events[3].sample_name = "hitclap", events[3].custom_index = 1;
    events[4] = events[1];
    events[5] = {std::string("a.wav"), "hitnormal", "normal"};
    std::vector<quillon::hitsound::LoopingSound> loops(1);
    loops[0].sample_set = "soft", loops[0].sample_name = "sliderslide", loops[0].custom_index = 1;
    // Six events and one loop give six keys, since the fifth event repeats the second. Custom
    // index 10 comes before 2 because text is compared, and '1' sorts before '2'. Files follow all
    // banks here, so the order is not that of cache_text, whose "file:" would fall between "drum"
    // and "normal".
    EXPECT_EQ(sample_keys_of(events, loops),
              (std::vector<SampleKey>{bank("drum", "hitclap", 1), bank("normal", "hitnormal", 10),
                                      bank("normal", "hitnormal", 2), bank("soft", "sliderslide", 1), file("a.wav"),
                                      file("z.wav")}));
    EXPECT_EQ(cache_text(bank("soft", "hitclap", 3)), "soft-hitclap@3");
    EXPECT_EQ(cache_text(file("Hit.WAV")), "file:Hit.WAV");

    std::vector<SampleKey> keys{file("a"), file("a"), bank("x", "y", 1), file("a")};
    // Works like std::unique, so a list has to be sorted first if every repeat is to go.
    dedup_sample_keys(keys);
    EXPECT_EQ(keys, (std::vector<SampleKey>{file("a"), bank("x", "y", 1), file("a")}));  // neighbours only
}

// Answers every name with one file and counts the asks.
class CountingLookup final : public quillon::hitsound::SampleLookup {
public:
    explicit CountingLookup(std::optional<fs::path> answer) : answer_(std::move(answer)) {}
    std::optional<fs::path> find(std::string_view) const override {
        ++asks;
        return answer_;
    }
    // Mutable because find is const in the interface, yet the count has to grow with each ask.
    mutable int asks = 0;

private:
    std::optional<fs::path> answer_;
};

TEST(WallSampleCache, KeepsFoundAndMissingSamplesApartByContextAndPrunesToTheBeatmap) {
    ScratchDir dir;
    const auto wav = dir.write("clap.wav", silent_wav(0.01));
    const quillon::skin::Skin skin;
    SampleCache cache;
    CountingLookup found(wav);
    // A file the beatmap names but cannot give silences the sample (no built-in fall-back).
    CountingLookup missing(dir.path / "gone.wav");

    // The cache key is a pair: a context and the sample's text. The context joins skin folder,
    // "/", beatmap path and whether the beatmap has a sample source. An empty skin before
    // "/maps/a.osu" therefore gives "//maps/a.osu#bmtrue".
    auto bytes = cached_sample(cache, "", "/maps/a.osu", file("clap.wav"), &found, skin);
    ASSERT_TRUE(bytes.has_value());
    // The cache holds the file's bytes undecoded, hence the same size as on disk.
    EXPECT_EQ(bytes->size(), fs::file_size(wav));
    EXPECT_TRUE(cache.contains({"//maps/a.osu#bmtrue", "file:clap.wav"}));
    cached_sample(cache, "", "/maps/a.osu", file("clap.wav"), &found, skin);
    EXPECT_EQ(found.asks, 1);  // the second ask is the cache's

    EXPECT_EQ(cached_sample(cache, "/skins/s", "/maps/a.osu", file("nowhere.wav"), &missing, skin), std::nullopt);
    ASSERT_TRUE(cache.contains({"/skins/s//maps/a.osu#bmtrue", "file:nowhere.wav"}));
    // The entry exists but is empty. That is how a known miss differs from a sample never asked
    // for, which has no entry at all.
    EXPECT_EQ(cache.at({"/skins/s//maps/a.osu#bmtrue", "file:nowhere.wav"}), std::nullopt);
    // Compared with its own later value, so the check needs no assumption on how often a first
    // search asks.
    const int asked = missing.asks;
    cached_sample(cache, "/skins/s", "/maps/a.osu", file("nowhere.wav"), &missing, skin);
    EXPECT_EQ(missing.asks, asked);

    // Without a beatmap source the built-in sample answers, under a context of its own.
    EXPECT_TRUE(cached_sample(cache, "", "/maps/a.osu", bank("normal", "hitnormal", 1), nullptr, skin).has_value());
    EXPECT_TRUE(cache.contains({"//maps/a.osu#bmfalse", "normal-hitnormal@1"}));

    // Three entries of a.osu are in by now, so 189 empty ones of another beatmap bring the cache
    // to its limit of 192.
    for (std::uint32_t i = 0; cache.size() < sample_cache_limit; ++i) cache[{"//maps/b.osu#bmtrue", std::to_string(i)}];
    prune_sample_cache(cache, "/maps/a.osu");
    EXPECT_EQ(cache.size(), sample_cache_limit);  // 192 entries stay
    cache[{"//maps/b.osu#bmtrue", "one more"}];
    prune_sample_cache(cache, "/maps/a.osu");
    // The 193rd entry sets off the pruning. All entries of a.osu stay, whatever their skin or
    // sample source: the clap, the known miss and the built-in sample. All of b.osu go.
    EXPECT_EQ(cache.size(), 3u);
}

TEST(WallDuration, TheMusicCountsOnlyAboveThePlayAndBelowTenHours) {
    struct Case {
        std::optional<double> probed;
        float expected;
    };
    // Both bounds are strict. A probe equal to the play's 3000 ms changes nothing, and 10 h =
    // 36,000,000 ms is already too long. NaN fails every comparison and so ends at the play's
    // length.
    for (const auto& c : std::vector<Case>{{std::nullopt, 3000.0f},
                                          {2999.0, 3000.0f},
                                          {3000.0, 3000.0f},
                                          {3000.5, 3000.5f},
                                          {200000.0, 200000.0f},
                                          {35'999'999.0, 35'999'999.0f},
                                          {36'000'000.0, 3000.0f},
                                          {std::numeric_limits<double>::quiet_NaN(), 3000.0f}}) {
        EXPECT_EQ(track_duration_ms(3000.0f, c.probed), c.expected) << (c.probed ? *c.probed : -1);
    }
    quillon::GameModel model;
    // A model without snapshots has no known end, which is given as the largest float and not as
    // 0.
    EXPECT_EQ(play_end_ms(model), std::numeric_limits<float>::max());
    model.snapshots.resize(2);
    // The play ends one second after its last snapshot: 4321.5 + 1000 = 5321.5.
    model.snapshots[1].time = 4321.5;
    EXPECT_EQ(play_end_ms(model), 5321.5f);
}

TEST(WallDuration, EachFileAndSizeIsProbedOnceByTheChosenProgram) {
    ScratchDir dir;
    const auto music = dir.write("m.mp3", "abc");
    int probes = 0;
    std::vector<std::optional<fs::path>> programs;
    DurationProbe probe = [&](const std::optional<fs::path>& ffprobe, const fs::path&) -> std::optional<double> {
        ++probes;
        programs.push_back(ffprobe);
        // The first probe fails and later ones succeed, so a repeated probe would show itself by a
        // changed answer.
        return probes == 1 ? std::nullopt : std::optional<double>(90000.0);
    };
    DurationCache cache;
    auto probed = [&](const fs::path& file, std::optional<fs::path> ffprobe = std::nullopt) {
        // The constructor begins the work or finds the cached answer; take() delivers the result
        // and leaves it in the cache for the next ask.
        return DurationAhead(cache, file, probe, std::move(ffprobe)).take(cache);
    };
    EXPECT_EQ(probed(music, "/opt/ff/ffprobe"), std::nullopt);
    // The program is not part of the key, so the failure found with /opt/ff/ffprobe also answers
    // this ask, which names none.
    EXPECT_EQ(probed(music), std::nullopt);  // a failed probe is kept too
    EXPECT_EQ(probes, 1);
    dir.write("m.mp3", "abcd");  // another size: another entry
    EXPECT_EQ(probed(music), 90000.0);
    // A file that does not exist counts with size 0. It is still probed, and its answer kept, like
    // any other.
    EXPECT_EQ(probed(dir.path / "gone.mp3"), 90000.0);
    EXPECT_TRUE(cache.contains({dir.path / "gone.mp3", 0}));
    EXPECT_EQ(probes, 3);
    EXPECT_EQ(programs, (std::vector<std::optional<fs::path>>{"/opt/ff/ffprobe", std::nullopt, std::nullopt}));

    // A probe started and then given up on is waited for, and its result is not kept.
    const auto other = dir.write("o.mp3", "a");
    { DurationAhead dropped(cache, other, probe, std::nullopt); }
    // `probes` is a plain int, so reading it right after the block relies on the destructor having
    // waited for the probe.
    EXPECT_EQ(probes, 4);
    EXPECT_FALSE(cache.contains({other, 1}));
}

TEST(WallRenderSize, SixteenByNineInsideTheWindowWithEvenSides) {
    struct Case {
        std::uint32_t w, h, rw, rh;
    };
    // The largest 16:9 picture that fits, up to 2560×1440, with both sides even. At 1080×1920 the
    // width limits: 1080 × 9 / 16 = 607.5 is no whole height, and the result is 1078×606. The last
    // row checks that the sums do not wrap: such sides multiplied by 9 or 16 exceed 32 bits.
    for (const auto& c : std::vector<Case>{{1920, 1080, 1920, 1080},
                                          {3840, 2160, 2560, 1440},
                                          {1280, 1024, 1280, 720},
                                          {1080, 1920, 1078, 606},
                                          {640, 360, 640, 360},
                                          {2560, 1441, 2560, 1440},
                                          {1, 1, 0, 0},  // too small: the build refuses it
                                          {0, 0, 0, 0},
                                          {0xFFFFFFFFu, 0xFFFFFFFFu, 2560, 1440}}) {
        EXPECT_EQ(render_size(c.w, c.h), (std::pair{c.rw, c.rh})) << c.w << "x" << c.h;
    }
}

TEST(WallPlacementRule, OnlyFourNumbersWithASizeMakeARectangle) {
    // The position may be negative, as for a monitor to the left of the origin; only width and
    // height must be above 0. The leading 1 sets a real rectangle apart from the default
    // placement.
    EXPECT_EQ(monitor_placement(std::vector<std::int32_t>{-1920, 10, 1920, 1080}), (WallPlacement{1, -1920, 10, 1920, 1080}));
    // Five numbers are refused outright, not cut down to four.
    for (const auto& m : std::vector<std::optional<std::vector<std::int32_t>>>{
             std::nullopt, std::vector<std::int32_t>{}, std::vector<std::int32_t>{0, 0, 1920}, std::vector<std::int32_t>{0, 0, 0, 1080},
             std::vector<std::int32_t>{0, 0, 1920, -1}, std::vector<std::int32_t>{0, 0, 1920, 1080, 5}}) {
        EXPECT_EQ(monitor_placement(m), WallPlacement{});
    }
}

TEST(WallDecodeSound, WavBytesBecomeEngineFramesAndJunkFails) {
    const auto wav = quillon::hitsound::transcode_to_wav(audio::testing::sine(440, 0.1));
    auto sound = audio::decode_sound(wav);
    ASSERT_TRUE(sound.has_value()) << sound.error().message();
    // 0.1 s at 44100 frames per second is 4410 frames, each with a left and a right value.
    EXPECT_EQ((*sound)->size(), 4410u * 2);
    // Begins like a WAV file but stops inside the header, so recognising the first four bytes is
    // not enough to pass.
    EXPECT_FALSE(audio::decode_sound(std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3}).has_value());
    EXPECT_FALSE(audio::decode_sound({}).has_value());
}

// Picks events by their place in the variant. The calls below use 2 for Loaded and 7 for Error, so
// these numbers must change along with the order of the event types.
std::vector<Event> of_kind(std::vector<Event> events, std::size_t index) {
    std::erase_if(events, [&](const Event& e) { return e.value.index() != index; });
    return events;
}

TEST(WallLoad, AFolderSetAnswersLoadedWithTheTrackInPlace) {
    LoadApp t;
    ScratchDir dir;
    const auto osu = dir.write("set/map.osu", beatmap());
    dir.write("set/audio.wav", silent_wav(0.5));
    LoadCommand c;
    c.path = osu.string();
    // Before the beginning, so it must be raised to 0, both for the clock and in the request kept
    // as last_load.
    c.start = -500;
    c.mods = 64 | 256 | 8;  // DoubleTime and HalfTime: 1.5; Hidden
    c.speed = 0.01f;
    c.loop_playback = false;
    c.monitor = std::vector<std::int32_t>{1, 2, 3, 4};
    t.app.handle_command(Command{c});

    const auto events = t.events.events();
    ASSERT_EQ(events.size(), 2u);
    const auto* loaded = events[0].get_if<Event::Loaded>();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(t.app.model, nullptr);
    // The duration is the play's own end. The music lasts 500 ms while the last circle is at 2000
    // ms, so it is too short to count.
    EXPECT_EQ(*loaded, (Event::Loaded{osu.string(), std::nullopt, play_end_ms(*t.app.model), true, false, c.mods}));
    EXPECT_NE(events[1].get_if<Event::Status>(), nullptr);
    EXPECT_EQ(t.app.clock_ms, 0.0f);
    // The speed 0.01 is raised to 0.05 before the mods' 1.5 applies, which gives 0.075. When both
    // rate mods are set, DoubleTime wins over HalfTime.
    EXPECT_FLOAT_EQ(t.app.rate, 0.05f * 1.5f);
    EXPECT_TRUE(t.app.keep_pitch);
    EXPECT_TRUE(t.app.hidden);
    EXPECT_TRUE(t.app.mods_hidden);
    EXPECT_FALSE(t.app.looping);
    EXPECT_EQ(t.app.placement, (WallPlacement{1, 1, 2, 3, 4}));
    EXPECT_EQ(t.app.music, osu.parent_path() / "audio.wav");
    EXPECT_EQ(t.app.load_seq, 1u);
    ASSERT_TRUE(t.app.last_load.has_value());
    EXPECT_EQ(t.app.last_load->start, 0.0f);
    EXPECT_FALSE(t.app.hitsound_events.empty());
    EXPECT_FALSE(t.app.sample_keys.empty());
    EXPECT_EQ(t.app.sample_sounds.size(), t.app.sample_keys.size());  // every built-in sample decodes
    EXPECT_TRUE(std::holds_alternative<FolderSource>(*t.app.map_source));
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] 解析谱面: map.osu"));
}

TEST(WallLoad, TheProbedMusicLengthAndTheModsRates) {
    LoadApp t;
    ScratchDir dir;
    const auto osu = dir.write("map.osu", beatmap());
    dir.write("audio.wav", silent_wav(0.1));
    int probes = 0;
    // Stands in for ffprobe with a length well past the play's end, so the probed value becomes
    // the track's duration.
    t.app.probe_duration = [&](const std::optional<fs::path>&, const fs::path&) {
        ++probes;
        return std::optional<double>(123456.0);
    };
    struct Case {
        std::uint32_t mods;
        float rate;
        bool keep_pitch;
    };
    // 512 speeds up by 1.5 and lets the pitch rise with it, while 256 slows to 0.75 at the same
    // pitch. The last row shows that a load without mods carries nothing over from the one before.
    for (const auto& c : std::vector<Case>{{512, 1.5f, false}, {256, 0.75f, true}, {0, 1.0f, true}}) {
        LoadCommand command;
        command.path = osu.string();
        command.mods = c.mods;
        t.app.handle_command(Command{command});
        EXPECT_EQ(t.app.rate, c.rate) << c.mods;
        EXPECT_EQ(t.app.keep_pitch, c.keep_pitch) << c.mods;
        EXPECT_EQ(t.app.duration_ms, 123456.0f);
    }
    // Three loads but one probe: path and size of the music stay the same, so the cache answers
    // the second and third.
    EXPECT_EQ(probes, 1);
}

TEST(WallLoad, AListSetFindsItsFilesThroughTheManifest) {
    LoadApp t;
    ScratchDir dir;
    const auto text = dir.write("store/ab12", beatmap("Audio\\Song.MP3"));
    const auto first = dir.write("store/cd34", "first");
    dir.write("store/ef56", "second");
    // The files on disk have names that say nothing, so the music can be found only through this
    // list. Its two spellings of the song are one key, and the first, cd34, must win.
    const std::vector<VFile> manifest{{"map.osu", text.string()},
                                      {"Audio\\Song.MP3", first.string()},
                                      {"audio/song.mp3", (dir.path / "store/ef56").string()}};
    t.app.handle_command(load_of(text, manifest));
    ASSERT_EQ(of_kind(t.events.events(), 2).size(), 1u);
    EXPECT_EQ(t.app.music, first);
    ASSERT_TRUE(std::holds_alternative<ListSource>(*t.app.map_source));
    // A list set keeps the beatmap's text in its source.
    EXPECT_EQ(std::get<ListSource>(*t.app.map_source).beatmap_text, beatmap("Audio\\Song.MP3"));

    // Named in the manifest but no file on disk: warned, and the track plays without music.
    const std::vector<VFile> broken{{"map.osu", text.string()}, {"audio/song.mp3", (dir.path / "none").string()}};
    t.app.handle_command(load_of(text, broken));
    EXPECT_EQ(t.app.music, std::nullopt);
    EXPECT_TRUE(t.log.has(log::Level::Warn, "音频文件缺失: " + (dir.path / "none").string()));

    t.app.handle_command(load_of(dir.path / "store/missing", manifest));
    const auto errors = of_kind(t.events.events(), 7);
    ASSERT_EQ(errors.size(), 1u);
    // The message carries the path and the system's own reason, so the expected text is built from
    // strerror and follows the platform's wording.
    EXPECT_EQ(errors[0].get_if<Event::Error>()->message,
              "读取谱面失败 " + (dir.path / "store/missing").string() + ": " + std::strerror(ENOENT));
}

TEST(WallLoad, ALoadThatStopsLeavesThePlayingTrackAsItWas) {
    LoadApp t;
    ScratchDir dir;
    const auto good = dir.write("a/map.osu", beatmap());
    dir.write("a/audio.wav", silent_wav(1.0));
    const auto other = dir.write("b/map.osu", beatmap("other.wav"));
    dir.write("b/other.wav", silent_wav(1.0));
    dir.write("bad/map.osu", "osu file format v14\n[HitObjects]\nnot,a,circle\n");
    auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.paced = false});
    // The pipeline runs on an output without a sound device, so has_music() can be checked on any
    // machine.
    t.app.audio = std::make_unique<AudioPipeline>(std::move(*audio::Engine::start(std::move(out))));

    t.app.handle_command(load_of(good));
    const auto loaded = of_kind(t.events.events(), 2);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0].get_if<Event::Loaded>()->has_audio);
    ASSERT_TRUE(t.app.audio->has_music());
    // Set by hand as a mark: a load that stops must leave the user's pause alone, which each case
    // checks.
    t.app.user_paused = true;
    // Holds the model itself, so the later comparison is one of identity: an equal model built
    // anew would fail it.
    const auto model = t.app.model;
    const auto keys = t.app.sample_keys;
    const auto music = t.app.music;

    struct Case {
        std::string what;
        std::function<void()> send;
        std::string message;  // the error's beginning; empty: no event at all
    };
    // A skin whose skin.ini is too large to read (sparse: it takes no disk).
    dir.write("skin/skin.ini", "");
    fs::resize_file(dir.path / "skin/skin.ini", 17u << 20);
    LoadCommand skinned;
    skinned.path = other.string();
    skinned.skin = (dir.path / "skin").string();
    for (const auto& c : std::vector<Case>{
             {"skin", [&] { t.app.handle_command(Command{skinned}); }, "加载皮肤失败: "},
             {"missing file", [&] { t.app.handle_command(load_of(dir.path / "none.osz")); }, "解析 "},
             {"folder", [&] { t.app.handle_command(load_of(dir.path / "a")); }, "解析 "},
             {"refused beatmap", [&] { t.app.handle_command(load_of(dir.path / "bad/map.osu")); }, "解析谱面失败: "},
             {"queued load",
              [&] {
                  // A newer load waits in the queue while the older one is run directly. The older
                  // one sees it and gives up without an event. take_all then empties the queue, so
                  // the waiting load never runs and the next case starts clean.
                  t.commands->append(load_of(other));
                  LoadCommand queued;
                  queued.path = other.string();
                  t.app.load(LoadRequest::from(queued));
                  t.commands->take_all();
              },
              ""}}) {
        t.app.handle_command(Command{Command::Status{}});
        // Throws away the status and anything left from the case before, so that the next call
        // returns only what this case caused.
        t.events.events();
        c.send();
        const auto events = t.events.events();
        const auto errors = of_kind(events, 7);
        if (c.message.empty()) {
            EXPECT_TRUE(errors.empty()) << c.what;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_TRUE(errors[0].get_if<Event::Error>()->message.starts_with(c.message))
                << c.what << ": " << errors[0].get_if<Event::Error>()->message;
        }
        EXPECT_TRUE(of_kind(events, 2).empty()) << c.what;
        EXPECT_EQ(t.app.model, model) << c.what;
        EXPECT_EQ(t.app.music, music) << c.what;
        EXPECT_EQ(t.app.last_load->path, good.string()) << c.what;
        EXPECT_EQ(t.app.sample_keys, keys) << c.what;
        EXPECT_TRUE(t.app.user_paused) << c.what;
        // A load that stops takes no number. Results made for the playing track, such as a late
        // PpReady, therefore still match it.
        EXPECT_EQ(t.app.load_seq, 1u) << c.what;
        EXPECT_TRUE(t.app.audio->has_music()) << c.what;
    }
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] 跳过已被后续切歌取代的加载"));

    // The playing track outlived all the stopped loads; unloading it must now clear everything
    // they had to leave alone.
    t.app.handle_command(Command{Command::Unload{}});
    const auto events = t.events.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].get_if<Event::Unloaded>(), nullptr);
    EXPECT_EQ(t.app.model, nullptr);
    EXPECT_FALSE(t.app.audio->has_music());
    EXPECT_TRUE(t.app.sample_sounds.empty());
    EXPECT_FALSE(t.app.map_source.has_value());
}

// A beatmap is a stranger's text: the files it names are looked for inside its set's folder only,
// as an archive's entries are written; a name that leaves it is a missing file.
TEST(WallSetFiles, NamesThatLeaveTheSetFolderAreMissing) {
    ScratchDir dir;
    const auto osu = dir.write("songs/set/map.osu", beatmap());
    dir.write("songs/set/bg.png", "inside");
    dir.write("songs/set/sub/bg.png", "inside");
    const auto outside = dir.write("songs/secret.png", "outside");
    const MapSource source = FolderSource{osu};
    struct Case {
        std::string name;
        std::optional<fs::path> found;
    };
    // The result is the folder joined with the name as written, so "./bg.png" keeps its dot.
    // Backslashes part folders too, which is why "sub\..\..\secret.png" is refused. secret.png
    // does exist one folder up, so its absence from the results comes from the rule and not from
    // the disk.
    for (const auto& c : std::vector<Case>{{"bg.png", osu.parent_path() / "bg.png"},
                                          {"sub/bg.png", osu.parent_path() / "sub/bg.png"},
                                          {"./bg.png", osu.parent_path() / "./bg.png"},
                                          {"../secret.png", std::nullopt},
                                          {"sub/../../secret.png", std::nullopt},
                                          {"sub\\..\\..\\secret.png", std::nullopt},
                                          {outside.string(), std::nullopt},
                                          {"C:\\secret.png", std::nullopt},
                                          {"missing.png", std::nullopt}}) {
        EXPECT_EQ(resolve_map_file(source, c.name), c.found) << c.name;
    }
}

TEST(WallLoad, MusicNamedOutsideTheSetFolderIsNotPlayed) {
    LoadApp t;
    ScratchDir dir;
    const auto outside = dir.write("songs/elsewhere.wav", silent_wav(0.5));
    // The same file, named once by a relative and once by an absolute path; it exists, so only its
    // place keeps it from being played.
    for (const std::string& name : {std::string("../elsewhere.wav"), outside.string()}) {
        const auto osu = dir.write("songs/set/map.osu", beatmap(name));
        t.app.handle_command(load_of(osu));
        // Refused music does not stop the load: the track still answers `loaded` and plays without
        // sound.
        ASSERT_EQ(of_kind(t.events.events(), 2).size(), 1u) << name;
        EXPECT_EQ(t.app.music, std::nullopt) << name;
        // The warning shows the path that was asked for. An absolute name stands as it is, a
        // relative one is joined to the beatmap's folder.
        const fs::path joined = name.starts_with('/') ? fs::path(name) : osu.parent_path() / name;
        EXPECT_TRUE(t.log.has(log::Level::Warn, "音频文件缺失: " + joined.string())) << name;
    }
}

TEST(WallLoad, ABeatmapFileLargerThan64MiBIsNotRead) {
    LoadApp t;
    ScratchDir dir;
    // Sparse: it takes no disk.
    const auto huge = dir.write("set/map.osu", beatmap());
    // One byte above the limit: 64 × 1048576 + 1 = 67108865, the number that the message repeats.
    fs::resize_file(huge, (64u << 20) + 1);
    t.app.handle_command(load_of(huge));
    // The same file as part of a list. The two kinds of set report a beatmap they cannot read in
    // different words, so both routes are checked against the limit.
    t.app.handle_command(load_of(huge, std::vector<VFile>{{"map.osu", huge.string()}}));
    const auto errors = of_kind(t.events.events(), 7);
    ASSERT_EQ(errors.size(), 2u);
    const std::string why = "larger than 64 MiB (67108865 bytes)";
    EXPECT_EQ(errors[0].get_if<Event::Error>()->message, "解析谱面失败: cannot read beatmap " + huge.string() + ": " + why);
    EXPECT_EQ(errors[1].get_if<Event::Error>()->message, "读取谱面失败 " + huge.string() + ": " + why);
    EXPECT_EQ(t.app.model, nullptr);
}

// An archive of the given files, stored.
void make_osz(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
    int code = 0;
    // ZIP_TRUNCATE drops an archive already at this path, so that no old entries mix with the new
    // ones.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : files) {
        // The final 0 means that libzip neither copies nor frees the data. It is read when the
        // archive is closed, so `files` has to live until then.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(zip);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

TEST(WallLoad, ExtractionsPastTheirBoundGoAfterALoadButThePlayingSetStays) {
    LoadApp t;
    ScratchDir dir;
    t.app.temp_dir = dir.path / "temp";
    fs::create_directories(*t.app.temp_dir);
    const auto a = dir.path / "a.osz";
    const auto b = dir.path / "b.osz";
    make_osz(a, {{"a.osu", beatmap()}});
    make_osz(b, {{"b.osu", beatmap()}});
    // The folder's name is derived from the archive's path, so the test can tell where an
    // extraction lies without asking the app.
    const auto extracted = [&](const fs::path& archive) {
        return *t.app.temp_dir / "lumo" / loader::extraction_folder_name(archive.string());
    };
    // Eight days, one more than a week. Setting a folder's write time to this makes it look unused
    // for that long, without any waiting.
    const auto week_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 8);

    t.app.handle_command(load_of(a));
    ASSERT_EQ(of_kind(t.events.events(), 2).size(), 1u);
    // Still playing a week later: the next load, of the same set, keeps it.
    fs::last_write_time(extracted(a), week_ago);
    t.app.handle_command(load_of(a));
    EXPECT_TRUE(fs::exists(extracted(a) / "a.osu"));

    // Another set plays; the first was last used a week ago and goes, with its opened input.
    fs::last_write_time(extracted(a), week_ago);
    t.app.handle_command(load_of(b));
    ASSERT_EQ(of_kind(t.events.events(), 2).size(), 2u);
    EXPECT_FALSE(fs::exists(extracted(a)));
    // The opened input has to go together with its folder, or the next load of this set would be
    // sent to files that no longer exist.
    EXPECT_FALSE(t.app.source_cache.contains(a.string()));
    EXPECT_TRUE(t.app.source_cache.contains(b.string()));
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] 已清理 1 个旧的解压目录"));
    // Asked for again, it is extracted again.
    t.app.handle_command(load_of(a));
    ASSERT_EQ(of_kind(t.events.events(), 2).size(), 1u);
    EXPECT_TRUE(fs::exists(extracted(a) / "a.osu"));
}

} // namespace
} // namespace lumo::wall

namespace lumo::wall {
namespace {

TEST(WallProbeDuration, ReadsTheSecondsFfprobePrints) {
    struct Case {
        std::string text;
        std::optional<double> ms;
    };
    // Seconds become milliseconds, so 12.5 gives 12500. Blanks and line ends around the number are
    // dropped, but anything else beside it, a unit or a second number, voids the answer. The last
    // literal is split because "\xff1" would be read as one longer hex escape.
    for (const auto& c : std::vector<Case>{{"12.5\n", 12500.0},
                                          {"  0.25 \r\n", 250.0},
                                          {"+3", 3000.0},
                                          {"N/A\n", std::nullopt},
                                          {"", std::nullopt},
                                          {"12.5 s", std::nullopt},
                                          {"1\n2\n", std::nullopt},
                                          {"\xff" "1", std::nullopt}}) {
        EXPECT_EQ(parse_probe_output(c.text), c.ms) << c.text;
    }
}

TEST(WallProbeDuration, RunsTheChosenProgramOnTheFileAsAPathAndFailsQuietly) {
    ScratchDir dir;
    const auto args = dir.path / "args";
    auto script = [&](const std::string& name, const std::string& body) {
        const auto path = dir.write(name, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    // Writes each argument on a line of its own, so the file shows where one ends and the next
    // begins, even with a blank inside.
    const auto good = script("good", "for a in \"$@\"; do echo \"$a\" >> '" + args.string() + "'; done\necho 61.25\n");
    // Prints a good number and then fails: the exit code has to count, not just the output.
    const auto failing = script("failing", "echo 5\nexit 1\n");
    const auto silent = script("silent", "echo N/A\n");
    // The name begins like an option and holds a blank. It must arrive as a single argument, and
    // the "file:" in front makes it a path.
    const auto music = dir.write("-i song.mp3", "x");

    EXPECT_EQ(probe_duration(good, music), 61250.0);
    EXPECT_EQ(lumo::testing::read_file(args), "-v\nerror\n-show_entries\nformat=duration\n-of\ncsv=p=0\nfile:" + music.string() + "\n");
    EXPECT_EQ(probe_duration(failing, music), std::nullopt);
    EXPECT_EQ(probe_duration(silent, music), std::nullopt);
    EXPECT_EQ(probe_duration(dir.path / "no-such-program", music), std::nullopt);

    // The real tool on a made file, when it is installed.
    const auto wav = dir.write("tone.wav", silent_wav(1.5));
    // Without a chosen program the default one is looked for. Where it is not installed the result
    // is empty and the check is skipped, not failed.
    if (const auto real = probe_duration(std::nullopt, wav)) {
        EXPECT_NEAR(*real, 1500.0, 1.0);
    }
}

} // namespace
} // namespace lumo::wall

namespace lumo::wall {
namespace {

TEST(WallSetSpeed, KeepsPitchThroughATempoCopyElseChangesTheMusicRate) {
    LoadApp t;
    ScratchDir dir;
    const auto osu = dir.write("map.osu", beatmap());
    dir.write("audio.wav", silent_wav(1.0));
    auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.paced = false});
    t.app.audio = std::make_unique<AudioPipeline>(std::move(*audio::Engine::start(std::move(out))));
    t.app.handle_command(load_of(osu));
    ASSERT_TRUE(t.app.audio->has_music());
    t.events.events();

    // Compared before and after a change of speed, this counter shows whether a tempo render was
    // started, without waiting for the render to finish.
    const auto generation = t.app.load_generation->load();
    t.app.handle_command(Command{Command::SetSpeed{1.5f}});
    EXPECT_EQ(t.app.load_generation->load(), generation + 1);  // a tempo render started
    const auto events = t.events.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get_if<Event::Status>()->speed, 1.5f);
    EXPECT_EQ(events[0].get_if<Event::Status>()->user_speed, 1.5f);
    EXPECT_TRUE(t.app.audio->has_music());  // the old music plays on until the copy comes

    // The copy in use is given up for speed 1: deleted, and the music itself plays again.
    const auto copy = dir.write("lumo-bgm-copy.wav", silent_wav(0.1));
    // Put in place by hand, as if a render had finished, so the test does not depend on how long a
    // real one takes.
    t.app.tempo_file = copy;
    const auto before = t.app.audio->music()->position();
    t.app.handle_command(Command{Command::SetSpeed{1.0f}});
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(t.app.tempo_file, std::nullopt);
    EXPECT_TRUE(t.app.audio->has_music());
    // The music may have advanced a little since it restarted, so the check is only that it is not
    // further on than before.
    EXPECT_LE(t.app.audio->music()->position(), before);

    // Waiting for a copy that a load asked for: no music plays yet, so speed 1 starts it.
    t.app.audio->stop_music();
    // Together with the stopped music this is the state of a load still waiting for its copy.
    // Speed 1 needs no copy, so the wait has to end and the music itself has to start.
    t.app.tempo_pending = true;
    t.app.handle_command(Command{Command::SetSpeed{1.0f}});
    EXPECT_FALSE(t.app.tempo_pending);
    EXPECT_TRUE(t.app.audio->has_music());

    t.app.handle_command(Command{Command::SetSpeed{0.01f}});
    EXPECT_EQ(t.app.user_speed, 0.05f);
    EXPECT_EQ(t.app.rate, 0.05f);

    LoadCommand nightcore;
    nightcore.path = osu.string();
    nightcore.mods = 512;
    t.app.handle_command(Command{nightcore});
    // Read after the load, because the load may move the counter itself; only the change of speed
    // is in question.
    const auto after_load = t.app.load_generation->load();
    t.app.handle_command(Command{Command::SetSpeed{12.0f}});
    EXPECT_EQ(t.app.rate, 16.0f);  // 12 × 1.5, capped
    EXPECT_EQ(t.app.load_generation->load(), after_load);  // the pitch follows: no copy
}

} // namespace
} // namespace lumo::wall

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;

// The reload (after a destroyed window, a change of window kind or a desktop that took the screen)
// loads the track again where its clock is; one the user paused stays paused, music included.
TEST(WallReload, APausedTrackComesBackPausedAndAPlayingOnePlaysOn) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        LoadApp t;
        t.app.fade = false;
        ScratchDir dir;
        const auto map = dir.write("a/map.osu", beatmap());
        dir.write("a/audio.wav", silent_wav(5.0));
        auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.paced = false});
        // Kept before the output moves into the engine, which owns it from then on. The reference
        // is good for as long as the pipeline lives.
        audio::NullOutput& output = *out;
        t.app.audio = std::make_unique<AudioPipeline>(std::move(*audio::Engine::start(std::move(out))));
        t.app.handle_command(load_of(map));
        ASSERT_TRUE(t.app.model);
        t.app.jump_clock(1200.0);
        if (paused) t.app.handle_command(Command{Command::Pause{}});

        t.app.handle_command(Command{Command::Reload{}});
        // No events were taken since the start, so this one call sees the first load and the
        // reload together.
        EXPECT_EQ(of_kind(t.events.events(), 2).size(), 2u) << "loaded twice";
        EXPECT_EQ(t.app.last_load->start, 1200.0f);
        EXPECT_EQ(t.app.user_paused, paused);
        EXPECT_EQ(t.app.playing, !paused);
        // The clock follows the time that passes between two ticks, so one tick comes before the
        // 100 ms and one after. Only the playing track may leave 1200.
        t.app.tick();
        t.clock.advance(100ms);
        t.app.tick();
        EXPECT_EQ(t.app.clock_ms == 1200.0, paused) << t.app.clock_ms;
        ASSERT_TRUE(t.app.audio->has_music());
        // The mixer takes the commands; the stream's decoder fills its buffer on a thread of its own.
        const auto mix = [&output] {
            // Each round gives the decoder 5 ms of real time before the output takes one step, so
            // a playing stream has something to deliver.
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(5ms);
                output.advance(1);
            }
        };
        // The first run lets the mixer act on the commands still waiting, a pause among them.
        // Without it the first reading could be taken before the pause took hold.
        mix();
        const double heard = t.app.audio->music()->position();
        mix();
        // One comparison serves both cases: the position must stand still when paused and must
        // have moved when playing.
        EXPECT_EQ(t.app.audio->music()->position() == heard, paused) << heard << " then " << t.app.audio->music()->position();
    }
}

} // namespace
} // namespace lumo::wall
