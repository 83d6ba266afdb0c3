/*
 * Checks how a storyboard is made ready for playback, from single parsers up to whole beatmap
 * folders. Small text rules come first: frame rates and the cache size in SB_CACHE_MB. FakeProbe
 * then takes ffprobe's place as a shell script, so tests can fix its answers and read back which
 * queries were sent and in what order. prepare(), load_from_folder() and load_from_provider() are
 * run on scripts held in strings, on throwaway folders from MapFolder and on real beatmap sets.
 * Failures show up on standard error or in the log, so several tests capture that text and compare
 * it.
 */
#include "sablemere/render/budget.hpp"
#include "sablemere/storyboard/loading.hpp"
#include "sablemere/storyboard/prepare.hpp"
#include "sablemere/storyboard/video_probe.hpp"

#include "platform/sys/run_to_end.hpp"
#include "tools/testing/log_capture.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sablemere::storyboard::VideoInfo;
using lumo::testing::LogCapture;

// A rate is a fraction or a plain number, and text that gives no usable rate comes out as 0.
// "30/1/2" fails because one side keeps a slash wherever it is split. "0/0" and "60/-1" give 0
// too, so these yield neither NaN nor a negative rate.
TEST(VideoProbe, ParsesFrameRates) {
    const std::pair<const char*, double> cases[] = {
        {"30000/1001", 30000.0 / 1001}, {"25", 25}, {"25/1", 25}, {"0/0", 0}, {"abc", 0}, {"", 0},
        {"24/abc", 0},                  // the denominator does not parse: the whole text is tried
        {"x/2", 0}, {"60/-1", 0}, {"2.5e1", 25}, {"+30/1", 30}, {"30/1/2", 0},
    };
    for (const auto& [text, rate] : cases) EXPECT_DOUBLE_EQ(sablemere::storyboard::parse_frame_rate(text), rate) << text;
    // "nan" parses as a number and is passed on, so a caller has to turn it down itself. NaN does
    // not equal itself, so it could not be a row in the table above.
    EXPECT_TRUE(std::isnan(sablemere::storyboard::parse_frame_rate("nan")));
}

// Two kinds of excess end differently. 2^44 parses, but times 2^20 it is 2^64 bytes, one more than
// 64 bits hold, so the budget saturates at the maximum. 2^64 does not parse as a 64-bit number and
// counts as bad text, which gives 384 MiB. Spaces are not trimmed, and 0 is a real budget of
// nothing.
TEST(TextureBudget, ReadsSbCacheMb) {
    const std::uint64_t mib = 1 << 20, fallback = 384 * mib, unlimited = std::numeric_limits<std::uint64_t>::max();
    const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
        {std::nullopt, fallback}, {"0", 0}, {"64", 64 * mib}, {"+64", 64 * mib}, {"-5", fallback},
        {"abc", fallback}, {"", fallback}, {"+", fallback}, {" 64", fallback}, {"64 ", fallback},
        {"17592186044416", unlimited},                 // 2^44
        {"17592186044415", 17592186044415ull * mib},    // 2^44 - 1 still fits
        {"18446744073709551616", fallback},             // overflows 64 bits
        {"\xff", fallback},
    };
    for (const auto& [value, bytes] : cases) {
        SCOPED_TRACE(value.value_or("(unset)"));
        lumo::testing::ScopedEnv env("SB_CACHE_MB", value);
        EXPECT_EQ(sablemere::render::cpu_budget_from_env(), bytes);
    }
    // The texture budget's rule for 0 differs; the reader is the same.
    EXPECT_EQ(sablemere::render::budget_bytes(0, 512 * mib, true), unlimited);
}

// A stand-in ffprobe: answers each -show_entries query with canned text and records the queries.
class FakeProbe {
public:
    // The script tells queries apart by "$6": run_ffprobe passes -v error -select_streams v:0
    // -show_entries and then the entries, which makes them the sixth argument. The shell text in
    // before runs after the query is recorded and before an answer is given, so a delay or noise
    // put there still leaves a record.
    explicit FakeProbe(const std::map<std::string, std::string>& answers, const std::string& before = "") {
        std::string script = "#!/bin/sh\necho \"$6\" >> '" + log_.string() + "'\n" + before + "\ncase \"$6\" in\n";
        int n = 0;
        for (const auto& [entries, text] : answers) {
            // Answers go into files and are sent with cat, so newlines and missing line ends
            // arrive byte for byte without shell quoting.
            const fs::path out = dir_.path() / ("answer" + std::to_string(n++));
            std::ofstream(out, std::ios::binary) << text;
            script += "'" + entries + "') cat '" + out.string() + "' ;;\n";
        }
        // A query that is not in answers prints nothing and exits 1, which is how a case makes one
        // query fail.
        script += "*) exit 1 ;;\nesac\n";
        // The temporary stream closes at the end of this statement. Linux refuses to execute a
        // file that is still open for writing, so this must happen before the first run.
        std::ofstream(program_) << script;
        ::chmod(program_.c_str(), 0755);
    }
    const fs::path& program() const { return program_; }
    // One line per run, in order. If the script never ran there is no log file and the result is
    // empty.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    // Must stay the first member: the two paths below are initialised from it, in the order of
    // declaration.
    lumo::testing::TempDir dir_;
    fs::path program_ = dir_.path() / "ffprobe";
    fs::path log_ = dir_.path() / "queries";
};

// The script matches these texts literally, so they must equal what probe_video passes, field
// order included.
const std::string first = "stream=width,height,avg_frame_rate,duration";
const std::string rate = "stream=r_frame_rate";
const std::string rotation = "stream_side_data=rotation";
const std::string format = "format=duration";

// The first answer decides what else is asked. A rate of 0/0 or nan leads to the rate query; a
// duration that is missing, negative or too large leads to the format query. Rotation is asked in
// each case where the first query was answered; without that answer probing stops at once.
TEST(VideoProbe, AsksOnlyTheQueriesTheFirstAnswerLeavesOpen) {
    using Q = std::vector<std::string>;
    const struct Case {
        const char* name;
        std::map<std::string, std::string> answers;
        // The size after rotation: a quarter turn swaps the sides, so 1080 × 1920 at -90 becomes
        // 1920 × 1080, while 180 keeps them. If one side does not parse or overflows 32 bits, both
        // become 0, which marks the video as unusable.
        std::uint32_t width, height;
        // If the first rate is no good, a plausible second one is used; 300, nan or no answer give
        // 25. With no rate field at all the second query is not sent and the rate stays 0.
        double fps;
        // Milliseconds from ffprobe's seconds: 12.5 becomes 12500. 1e300 s is finite as a double
        // but does not fit a float, whose maximum is near 3.4e38, so the duration becomes 0
        // instead of infinity.
        float duration;
        Q queries;
    } cases[] = {
        {"complete first answer", {{first, "1920,1080,30000/1001,12.5\n"}, {rotation, "\n"}}, 1920, 1080,
         30000.0 / 1001, 12500, {first, rotation}},
        {"portrait, rotated back", {{first, "1080,1920,30/1,N/A"}, {rotation, "-90"}, {format, "8.25\n"}}, 1920,
         1080, 30, 8250, {first, rotation, format}},
        {"rotation 180 keeps", {{first, "64,36,25/1,1"}, {rotation, "180"}}, 64, 36, 25, 1000, {first, rotation}},
        {"rotation 270 swaps", {{first, "64,36,25/1,1"}, {rotation, "270"}}, 36, 64, 25, 1000, {first, rotation}},
        {"rotation -270 swaps", {{first, "64,36,25/1,1"}, {rotation, "-270"}}, 36, 64, 25, 1000, {first, rotation}},
        {"rotation 89.6 rounds to 90", {{first, "64,36,25/1,1"}, {rotation, " 89.6 \n"}}, 36, 64, 25, 1000, {first, rotation}},
        {"rotation with a trailing separator", {{first, "64,36,25/1,1,"}, {rotation, "90,\n\n"}}, 36, 64, 25, 1000, {first, rotation}},
        {"0/0 asks the real rate", {{first, "640,480,0/0,2"}, {rate, "24000/1001"}}, 640, 480, 24000.0 / 1001, 2000,
         {first, rate, rotation}},
        {"300 fps falls back to 25", {{first, "640,480,0/0,2"}, {rate, "300"}}, 640, 480, 25, 2000, {first, rate, rotation}},
        {"a trailing comma after the rate", {{first, "640,480,0/0,2"}, {rate, "24/1,\n\n"}}, 640, 480, 24, 2000,
         {first, rate, rotation}},
        {"nan is no rate", {{first, "640,480,nan,2"}, {rate, "nan"}}, 640, 480, 25, 2000, {first, rate, rotation}},
        {"no second answer", {{first, "640,480,0/0,2"}}, 640, 480, 25, 2000, {first, rate, rotation}},
        {"no rate field", {{first, "640,480"}, {format, "3"}}, 640, 480, 0, 3000, {first, rotation, format}},
        {"a useless duration", {{first, "640,480,25/1,-1"}, {format, "inf"}}, 640, 480, 25, 0, {first, rotation, format}},
        {"seconds beyond a float's milliseconds", {{first, "640,480,25/1,1e308"}, {format, "1e300"}}, 640, 480, 25, 0,
         {first, rotation, format}},
        {"+ signs on sizes", {{first, "+640,+480,25/1,1"}}, 640, 480, 25, 1000, {first, rotation}},
        {"no first answer", {}, 0, 0, 0, 0, {first}},
        {"a size that is no number", {{first, "wide,480,25/1,1"}}, 0, 0, 25, 1000, {first, rotation}},
        {"4294967296 overflows", {{first, "4294967296,480,25/1,1"}}, 0, 0, 25, 1000, {first, rotation}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe(c.answers);
        VideoInfo video{.path = "/videos/clip.mp4"};
        ::testing::internal::CaptureStderr();
        sablemere::storyboard::probe_video(video, probe.program());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        EXPECT_DOUBLE_EQ(video.fps, c.fps);
        EXPECT_FLOAT_EQ(video.duration_ms, c.duration);
        EXPECT_EQ(probe.queries(), c.queries);
        // Tied to the width alone: width 0 must print exactly this, and a usable size must print
        // nothing, even where the rate or duration fell back.
        const std::string message = "storyboard: ffprobe 视频参数探测失败(/videos/clip.mp4),视频层禁用;ffprobe bin = \"" +
                                    probe.program().string() + "\"\n";
        EXPECT_EQ(err, c.width == 0 ? message : "");
    }
}

TEST(VideoProbe, SurvivesHungChattyHostileAndMissingProbes) {
    {
        SCOPED_TRACE("sleeps past the deadline");
        FakeProbe probe({{first, "64,36,25/1,1"}}, "sleep 30");
        LogCapture log;
        VideoInfo video{.path = "/v.mkv"};
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        // The sleep comes before the answer, so 300 ms pass without a size. The 10 s bound below
        // leaves room for a slow machine.
        sablemere::storyboard::probe_video(video, probe.program(), 300ms);
        const auto took = std::chrono::steady_clock::now() - start;
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(video.width, 0u);
        EXPECT_LT(took, 10s); // one deadline, not the sleeper's 30 s
        EXPECT_EQ(log.count_starting("[video-probe] ffprobe 超时"), 1u);
        EXPECT_EQ(log.records.at(0).target, "quillon::storyboard");
    }
    {
        SCOPED_TRACE("1 MiB on standard error before answering");
        // More than a pipe holds (64 KiB by default on Linux). If standard error were piped and
        // not drained, the script would block in head and never reach its answer.
        FakeProbe probe({{first, "64,36,25/1,1"}}, "head -c 1048576 /dev/zero >&2");
        VideoInfo video{.path = "/v.mkv"};
        sablemere::storyboard::probe_video(video, probe.program());
        EXPECT_EQ(video.width, 64u);
        EXPECT_EQ(video.height, 36u);
    }
    {
        SCOPED_TRACE("a frame size no one should allocate");
        // The two sizes break separate limits. 16385 × 16 takes only about 1 MiB at 4 bytes a
        // pixel but has a side above 16384; 8192 × 8192 has shorter sides but takes 256 MiB.
        for (const char* answer : {"16385,16,25/1,1", "8192,8192,25/1,1"}) {
            FakeProbe probe({{first, answer}});
            LogCapture log;
            VideoInfo video{.path = "/v.mkv"};
            sablemere::storyboard::probe_video(video, probe.program());
            EXPECT_EQ(video.width, 0u) << answer;
            EXPECT_EQ(video.height, 0u) << answer;
            EXPECT_EQ(log.count_starting("[video-probe] 视频帧尺寸过大"), 1u) << answer;
        }
        // 16384 × 1024 × 4 is 67108864 bytes, so this frame sits on the edge of both limits and
        // shows that they are inclusive.
        FakeProbe fits({{first, "16384,1024,25/1,1"}});
        VideoInfo video{.path = "/v.mkv"};
        sablemere::storyboard::probe_video(video, fits.program());
        EXPECT_EQ(video.width, 16384u); // exactly 64 MiB a frame is allowed
    }
    {
        SCOPED_TRACE("no such program");
        VideoInfo video{.path = "/v.mkv"};
        ::testing::internal::CaptureStderr();
        sablemere::storyboard::probe_video(video, "/nonexistent/ffprobe");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "storyboard: ffprobe 视频参数探测失败(/v.mkv),视频层禁用;ffprobe bin = \"/nonexistent/ffprobe\"\n");
        EXPECT_EQ(video.width, 0u);
    }
    {
        SCOPED_TRACE("the path goes as file:, never as an option");
        lumo::testing::TempDir dir;
        const fs::path args = dir.path() / "args";
        const fs::path program = dir.path() / "ffprobe";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << "'\n";
        ::chmod(program.c_str(), 0755);
        // The name starts with a dash and holds a space. It must arrive as one argument behind
        // file:, or ffprobe would read -i as an option. The script prints nothing, hence the empty
        // result. The expected list also pins the entries as the sixth argument, which FakeProbe
        // depends on.
        EXPECT_EQ(sablemere::storyboard::run_ffprobe(program, "-i evil.mp4", "format=duration"), "");
        const std::string expected = "-v\nerror\n-select_streams\nv:0\n-show_entries\nformat=duration\n-of\ncsv=p=0\nfile:-i evil.mp4\n";
        EXPECT_EQ(lumo::testing::read_file(args), expected);
    }
}

// A storyboard parsed from a few script lines.
tarnwick::storyboard::Storyboard script(const std::string& events) {
    auto sb = tarnwick::storyboard::parse_pair("osu file format v14\n\n[Events]\n" + events, std::nullopt, true);
    // Text that does not parse gives an empty storyboard, so a mistyped script would show up as
    // flags that stay false.
    return sb ? std::move(*sb) : tarnwick::storyboard::Storyboard{};
}

// The background counts as part of the storyboard when a sprite on the Background layer shows the
// same picture. Names are compared as keys: outer spaces and quotes dropped, backslash taken as
// slash, case ignored. So SB\Back Ground.JPG matches sb/back ground.jpg.
TEST(Prepare, FlagsFromTheElements) {
    const std::string bg_sprite = "Sprite,Background,Centre,\"SB\\Back Ground.JPG\",320,240\n F,0,0,1000,1\n";
    const std::string overlay = "Sprite,Overlay,Centre,\"o.png\",320,240\n F,0,0,1000,1\n";
    // The same picture as in bg_sprite, but on the Foreground layer, where it must set neither the
    // background flag nor the overlay flag.
    const std::string fg_bg = "Sprite,Foreground,Centre,\"sb/back ground.jpg\",320,240\n F,0,0,1000,1\n";
    const std::string video = "Video,500,\"v.mp4\"\n";
    const struct {
        const char* name;
        std::string events;
        std::optional<std::string> background;
        bool in_storyboard, overlay, video_only;
    } cases[] = {
        {"background by key", bg_sprite, " \"sb/back ground.jpg\" ", true, false, false},
        {"background in another case and with \\", bg_sprite, "Sb\\BACK GROUND.jpg", true, false, false},
        {"no background name", bg_sprite, std::nullopt, false, false, false},
        {"another name", bg_sprite, "other.jpg", false, false, false},
        {"only on the Background layer", fg_bg, "sb/back ground.jpg", false, false, false},
        {"overlay", overlay, std::nullopt, false, true, false},
        {"video only", video, std::nullopt, false, false, true},
        {"video and sprites", video + overlay, std::nullopt, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view points into the row's own string, which outlives the call.
        const auto bg = c.background ? std::optional<std::string_view>(*c.background) : std::nullopt;
        // The video is handed in as already found and is not probed here.
        const auto prepared = sablemere::storyboard::prepare(script(c.events), std::nullopt, bg, std::nullopt, {});
        EXPECT_EQ(prepared.background_in_storyboard, c.in_storyboard);
        EXPECT_EQ(prepared.has_overlay, c.overlay);
        EXPECT_EQ(prepared.video_only, c.video_only);
    }
    // prepare() takes the cache size from the environment, so the variable must be set before the
    // call; 64 becomes 64 << 20 bytes in the store.
    lumo::testing::ScopedEnv cache("SB_CACHE_MB", "64");
    const auto prepared = sablemere::storyboard::prepare(script(overlay + "Sample,250,0,\"s.wav\",70\n"), std::nullopt,
                                                         std::nullopt, std::nullopt, {});
    EXPECT_EQ(prepared.store.cpu_budget(), 64u << 20);
    ASSERT_EQ(prepared.samples.size(), 1u);
    EXPECT_EQ(prepared.samples[0].path, "s.wav");
    EXPECT_EQ(prepared.timelines.sprites.size(), 1u);
}

// A one-difficulty set in a fresh folder: the .osu names the video and draws one sprite.
struct MapFolder {
    // The set sits one level below the temporary folder, which leaves a place beside it for files
    // that a lookup in the set must not find. The video name is written as it is, backslashes
    // included.
    explicit MapFolder(const std::string& video_name) {
        fs::create_directories(dir.path() / "set");
        std::ofstream(osu()) << "osu file format v14\n\n[Events]\nVideo,250,\"" << video_name
                             << "\"\nSprite,Foreground,Centre,\"s.png\",320,240\n F,0,0,1000,1\n";
    }
    fs::path root() const { return dir.path() / "set"; }
    fs::path osu() const { return root() / "map.osu"; }
    lumo::testing::TempDir dir;
};

// False means either that ffmpeg could not be run to its end or that it exited with an error.
// -nostdin keeps it from reading the terminal and -y from asking before it overwrites a file.
bool make_video(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = lumo::sys::run_to_end(argv, {.max_bytes = 1 << 16, .deadline = 60s});
    return run && run->status.success();
}

TEST(LoadFromFolder, ProbesRealVideosWithFfprobe) {
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_REQUIRE_PROGRAM("ffprobe");
    // One second of a generated pattern, so the size, the rate and the 1000 ms expected below are
    // known in advance.
    const std::vector<std::string> source{"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25", "-t", "1"};
    {
        SCOPED_TRACE("ffv1 in Matroska, found by listing in another case");
        MapFolder map("clip.mkv");
        auto args = source;
        // The beatmap asks for clip.mkv while the disk holds Clip.MKV. The result must carry the
        // name on disk, or opening it would fail on a case-sensitive file system.
        args.insert(args.end(), {"-c:v", "ffv1", (map.root() / "Clip.MKV").string()});
        ASSERT_TRUE(make_video(args));
        const auto prepared = sablemere::storyboard::load_from_folder(map.osu(), std::nullopt, std::nullopt);
        ASSERT_TRUE(prepared.has_value());
        ASSERT_TRUE(prepared->video.has_value());
        EXPECT_EQ(prepared->video->path, map.root() / "Clip.MKV");
        EXPECT_EQ(prepared->video->width, 64u);
        EXPECT_EQ(prepared->video->height, 36u);
        EXPECT_DOUBLE_EQ(prepared->video->fps, 25);
        EXPECT_FLOAT_EQ(prepared->video->start_ms, 250);
        EXPECT_FLOAT_EQ(prepared->video->duration_ms, 1000); // from the format: Matroska streams have none
        EXPECT_EQ(prepared->store.root(), map.root());
    }
    {
        SCOPED_TRACE("H.264 in MP4 with a rotation of 90 degrees");
        MapFolder map("clip.mp4");
        auto args = source;
        const fs::path plain = map.dir.path() / "plain.mp4";
        args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", plain.string()});
        ASSERT_TRUE(make_video(args));
        // This pass copies the stream and only adds the rotation, so the coded frames stay 64 × 36
        // and the swapped size expected below has to come from the rotation query.
        ASSERT_TRUE(make_video({"-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                (map.root() / "clip.mp4").string()}));
        const auto prepared = sablemere::storyboard::load_from_folder(map.osu(), std::nullopt, "ffprobe");
        ASSERT_TRUE(prepared && prepared->video);
        EXPECT_EQ(prepared->video->width, 36u);
        EXPECT_EQ(prepared->video->height, 64u);
        EXPECT_DOUBLE_EQ(prepared->video->fps, 25);
        EXPECT_FLOAT_EQ(prepared->video->duration_ms, 1000);
    }
    {
        SCOPED_TRACE("a text file under a video's name");
        MapFolder map("clip.mp4");
        std::ofstream(map.root() / "clip.mp4") << "this is no video\n";
        ::testing::internal::CaptureStderr();
        const auto prepared = sablemere::storyboard::load_from_folder(map.osu(), std::nullopt, std::nullopt);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // A file that is no video stays in the result with width 0, unlike a missing file, for
        // which video is empty.
        ASSERT_TRUE(prepared && prepared->video);
        EXPECT_EQ(prepared->video->width, 0u); // disabled
        EXPECT_EQ(err, "storyboard: ffprobe 视频参数探测失败(" + (map.root() / "clip.mp4").string() +
                           "),视频层禁用;ffprobe bin = \"ffprobe\"\n");
        EXPECT_EQ(prepared->timelines.sprites.size(), 1u); // the sprites stay
    }
}

TEST(LoadFromFolder, AVideoNameOutsideTheSetIsNotFound) {
    lumo::testing::TempDir outside;
    std::ofstream(outside.path() / "v.mp4") << "x";
    const std::vector<std::string> names{"../v.mp4", (outside.path() / "v.mp4").string(), "sub\\..\\..\\v.mp4",
                                         "missing.mp4"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        MapFolder map(name);
        // Once normalised, "../v.mp4" and "sub\..\..\v.mp4" both lead to this file, so they are
        // turned down for leaving the set and not for want of a file.
        std::ofstream(map.dir.path() / "v.mp4") << "x"; // right beside the set folder
        ::testing::internal::CaptureStderr();
        // An accepted video would bring the probe's own message with this program path, so the
        // exact comparison below also shows that no probe was tried.
        const auto prepared = sablemere::storyboard::load_from_folder(map.osu(), std::nullopt, "/nonexistent/ffprobe");
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(prepared.has_value());
        EXPECT_FALSE(prepared->video.has_value());
        EXPECT_EQ(err, "storyboard: 视频文件未找到: " + name + " (map root: " + map.root().string() + ")\n");
    }
    // A name with a sub-folder is found by joining, with either separator.
    MapFolder map("Videos\\clip.mp4");
    fs::create_directories(map.root() / "Videos");
    std::ofstream(map.root() / "Videos/clip.mp4") << "x";
    EXPECT_EQ(sablemere::storyboard::find_folder_video(map.root(), "Videos\\clip.mp4"), map.root() / "Videos/clip.mp4");
    // Case is ignored for a name directly in the set, as with Clip.MKV above, but not for one with
    // a sub-folder. This expects a case-sensitive file system.
    EXPECT_EQ(sablemere::storyboard::find_folder_video(map.root(), "videos/clip.mp4"), std::nullopt);
}

TEST(LoadFromProvider, ResolvesTheVideoAsWrittenThenByItsLastComponent) {
    const std::string osu = "osu file format v14\n\n[Events]\nVideo,100,\"Vids\\Clip.mp4\"\n";
    std::vector<std::string> asked;
    // Knows only the bare file name, so the first try, with the folder in front, has to miss. The
    // path it returns has no extension and must be taken as given.
    auto resolver = [&](std::string_view name) -> std::optional<fs::path> {
        asked.emplace_back(name);
        if (name == "Clip.mp4") return fs::path("/store/ab/abcdef");
        return std::nullopt;
    };
    FakeProbe probe({{first, "64,36,25/1,1"}});
    const auto prepared = sablemere::storyboard::load_from_provider(osu, std::nullopt, std::nullopt, resolver,
                                                                    probe.program(), {});
    ASSERT_TRUE(prepared && prepared->video);
    EXPECT_EQ(asked, (std::vector<std::string>{"Vids\\Clip.mp4", "Clip.mp4"}));
    EXPECT_EQ(prepared->video->path, "/store/ab/abcdef");
    EXPECT_FLOAT_EQ(prepared->video->start_ms, 100);
    EXPECT_TRUE(prepared->video_only);

    ::testing::internal::CaptureStderr();
    // An unresolved video is dropped with a message and the storyboard is still returned, whereas
    // text that is no beatmap gives no result at all, as the last call shows.
    const auto unresolved = sablemere::storyboard::load_from_provider(
        osu, std::nullopt, std::nullopt, [](std::string_view) { return std::optional<fs::path>(); }, probe.program(), {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "storyboard: 视频文件未解析到: Vids\\Clip.mp4\n");
    ASSERT_TRUE(unresolved.has_value());
    EXPECT_FALSE(unresolved->video.has_value());
    EXPECT_FALSE(sablemere::storyboard::load_from_provider("not a beatmap", std::nullopt, std::nullopt, resolver,
                                                           probe.program(), {}));
}

// Empty both when the beatmap does not parse and when it names no background.
std::optional<std::string> background_of(const fs::path& osu) {
    const auto beatmap = tarnwick::parse_beatmap(lumo::testing::read_file(osu));
    return beatmap ? beatmap->background : std::nullopt;
}

TEST(LoadFromFolder, RealSets) {
    const struct {
        const char* osu;
        bool background_in_storyboard;
    } sets[] = {
        {"mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/glass beach - neon glow (Shiny Braixen) [insane].osu", true},
        {"BeamPoints-OSU_BeatMaps/Songs/359173 antiPLUR - Speed of Link/antiPLUR - Speed of Link (ktgster) [450 000ms].osu", true},
        {"Susul-1312-my-osu-gamefiles/Songs/357777 NOMA - Brain Power/NOMA - Brain Power (Jacob) [NOVICE].osu", false},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(s.osu);
        const auto osu = lumo::testing::fixture(s.osu);
        LUMO_REQUIRE_FIXTURE(osu);
        const auto background = background_of(osu);
        ASSERT_TRUE(background.has_value());
        // This program does not exist, so the results are the same whether or not ffprobe is
        // installed.
        const auto prepared = sablemere::storyboard::load_from_folder(osu, *background, "/nonexistent/ffprobe");
        ASSERT_TRUE(prepared.has_value());
        EXPECT_EQ(prepared->background_in_storyboard, s.background_in_storyboard);
        EXPECT_FALSE(prepared->timelines.sprites.empty());
    }

    const auto chocobo = lumo::testing::fixture(
        "BeamPoints-OSU_BeatMaps/Songs/4392 Hyadain - Chocobo [no video]/Hyadain - Chocobo (mtmcl) [Gold].osu");
    LUMO_REQUIRE_FIXTURE(chocobo);
    ::testing::internal::CaptureStderr();
    // The beatmap names chocobo.mpg, which its folder does not hold. The loader must say so and go
    // on without a video.
    const auto prepared = sablemere::storyboard::load_from_folder(chocobo, background_of(chocobo), std::nullopt);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(prepared.has_value());
    EXPECT_FALSE(prepared->video.has_value());
    EXPECT_EQ(err, "storyboard: 视频文件未找到: chocobo.mpg (map root: " + chocobo.parent_path().string() + ")\n");
}

} // namespace
