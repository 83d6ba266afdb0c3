// The PulseAudio output against a private daemon with null sinks, heard through parec on the
// sink's monitor.

#include "platform/audio/engine.hpp"
#include "platform/audio/pulse_output.hpp"
#include "platform/audio/tests/audio_fixtures.hpp"
#include "platform/audio/tests/pulse_daemon.hpp"

#include <gtest/gtest.h>

namespace lumo::audio {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::PulseDaemon;

// Two seconds of silence with short clicks at these frames.
std::vector<float> clicks(const std::vector<std::size_t>& at, std::size_t frames = 2 * engine_rate) {
    std::vector<float> s(frames * 2, 0.0f);
    for (auto f : at) {
        for (std::size_t i = f; i < f + 4; ++i) s[i * 2] = s[i * 2 + 1] = 0.8f;
    }
    return s;
}

std::vector<std::size_t> intervals(const std::vector<std::size_t>& onsets) {
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i < onsets.size(); ++i) out.push_back(onsets[i] - onsets[i - 1]);
    return out;
}

// Records `sink`'s monitor into a file for the scope of the object.
struct Recorder {
    Recorder(const PulseDaemon& daemon, const std::string& sink)
        : file(daemon.dir() / (sink + ".raw")),
          child({"parec", "-d", sink + ".monitor", "--format=float32le", "--rate=44100", "--channels=2", "--raw",
                 "--latency-msec=20", file.string()},
                daemon.dir() / "parec.log") {
        // A null sink mixes in blocks of 2 s until a stream asks for less, and a stream
        // uncorked meanwhile waits for the block to end; the recorder's low latency ends that.
        std::this_thread::sleep_for(2200ms);
    }
    std::vector<float> stop() {
        child.stop();
        return testing::read_raw_floats(file);
    }
    std::filesystem::path file;
    Child child;
};

std::string sink_inputs(const PulseDaemon& daemon) { return daemon.pactl({"list", "sink-inputs"}).value_or(""); }

TEST(PulseOutput, TheHarnessHearsPaplayAndPacatExactly) {
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    const std::vector<std::size_t> at{3000, 3000 + 11025, 3000 + 11025 + 7000};
    testing::write_test_wav(daemon.dir() / "clicks.wav", clicks(at));
    {
        const auto raw = clicks(at);
        std::ofstream(daemon.dir() / "clicks.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size() * sizeof(float)));
    }
    Recorder recorder(daemon, "a");
    ASSERT_TRUE(testing::run_program({"paplay", (daemon.dir() / "clicks.wav").string()}));
    ASSERT_TRUE(testing::run_program({"pacat", "--format=float32le", "--rate=44100", "--channels=2", "--raw",
                                      (daemon.dir() / "clicks.raw").string()}));
    const auto heard = testing::onsets(recorder.stop(), 0.4f);
    ASSERT_EQ(heard.size(), 6u);
    const auto gaps = intervals(heard);
    EXPECT_EQ(gaps[0], 11025u);
    EXPECT_EQ(gaps[1], 7000u);
    EXPECT_EQ(gaps[3], 11025u);
    EXPECT_EQ(gaps[4], 7000u);
}

TEST(PulseOutput, PlaysOnTheChosenSinkAndRestsWhenIdle) {
    PulseDaemon daemon({"a", "b"});
    ASSERT_TRUE(daemon.ready());
    auto output = PulseOutput::open("b");
    ASSERT_TRUE(output) << output.error().message();
    PulseOutput* pulse = output->get();
    auto engine = Engine::start(std::move(*output));
    ASSERT_TRUE(engine);
    EXPECT_EQ((*engine)->name(), "PulseAudio");
    EXPECT_NE(sink_inputs(daemon).find("Corked: yes"), std::string::npos);

    const std::vector<std::size_t> at{2000, 2000 + 11025, 2000 + 11025 + 7000};
    auto sound = std::make_shared<const std::vector<float>>(clicks(at, engine_rate));
    // A machine loaded far beyond its cores can starve any 40 ms stream once, which shows as a
    // gap between two clicks; the sound is played again then, and must come out exact at least once.
    std::vector<std::size_t> gaps;
    for (int attempt = 0; attempt < 3 && gaps != std::vector<std::size_t>{11025, 7000}; ++attempt) {
        Recorder recorder(daemon, "b");
        const auto handle = (*engine)->play(sound, {});
        ASSERT_TRUE(handle);
        std::this_thread::sleep_for(300ms);
        const auto playing = sink_inputs(daemon);
        EXPECT_NE(playing.find("Corked: no"), std::string::npos) << playing;
        // The stream is on sink b (index 1), and it is ours.
        EXPECT_NE(playing.find("Sink: 1"), std::string::npos) << playing;
        EXPECT_NE(playing.find("Sink Input #" + std::to_string(pulse->stream_index())), std::string::npos);
        std::this_thread::sleep_for(1200ms);
        EXPECT_TRUE(handle->stopped());
        const auto heard = testing::onsets(recorder.stop(), 0.4f);
        ASSERT_EQ(heard.size(), 3u);
        gaps = intervals(heard);
    }
    EXPECT_EQ(gaps, (std::vector<std::size_t>{11025, 7000}));
    EXPECT_NE(sink_inputs(daemon).find("Corked: yes"), std::string::npos);
}

TEST(PulseOutput, FailsWithoutAServerOrSink) {
    {
        PulseDaemon daemon({"a"});
        ASSERT_TRUE(daemon.ready());
        EXPECT_FALSE(PulseOutput::open("nosuchsink"));
        daemon.stop();
        const auto dead = PulseOutput::open(std::nullopt);
        ASSERT_FALSE(dead);
        EXPECT_FALSE(dead.error().message().empty());
    }
}

} // namespace
} // namespace lumo::audio
