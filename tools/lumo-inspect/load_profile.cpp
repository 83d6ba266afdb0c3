// lumo-inspect load-profile FILE [--storyboard 0|1] [--repeat N] [--diff NAME]: the renderer's own
// load of FILE (an .osz, or a file of the set's folder; NAME picks an archive's difficulty), N
// times in one renderer state, drawn off-screen at 1280 × 720 with a silent sound output. The first run is cold for this process (nothing
// cached); the later ones are warm, as a track played again. Prints each run's steps, each with
// its wall and processor milliseconds, from the `load` to the start of its music, after its first frame.

#include "platform/audio/null_output.hpp"
#include "platform/gpu/offscreen_surface.hpp"
#include "platform/sys/private_temp.hpp"
#include "src/protocol/event.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/wall_app.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int run_load_profile(inspect::Args args);

const inspect::Registration load_profile_registration("load-profile", "FILE [--storyboard 0|1] [--repeat N] [--diff NAME]",
                                                      run_load_profile);

// A window that is only an id: frames go to the off-screen surface.
class OffscreenWindow final : public lumo::window::Window {
public:
    lumo::window::WindowId id() const override { return 1; }
    lumo::Result<lumo::gpu::NativeWindow> native_handles() const override { return lumo::fail("off-screen"); }
    void request_redraw() override { redraw_requested = true; }
    void set_visible(bool) override {}

    bool redraw_requested = false;
};

class OffscreenLoop final : public lumo::window::LoopControl {
public:
    lumo::Result<std::shared_ptr<lumo::window::Window>> create_window(const lumo::window::WindowAttributes&) override {
        auto made = std::make_shared<OffscreenWindow>();
        window = made;
        return std::shared_ptr<lumo::window::Window>(made);
    }
    void wait_until(lumo::window::Clock::time_point) override {}
    void exit() override {}

    std::weak_ptr<OffscreenWindow> window;
};

// The events the renderer wrote, read back from the pipe it writes to.
class EventLines {
public:
    EventLines() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        read_ = fds[0];
        write_ = fds[1];
        // Room for the status lines of many runs.
        ::fcntl(write_, F_SETPIPE_SZ, 1 << 20);
    }
    ~EventLines() {
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    int write_end() const { return write_; }
    std::vector<lumo::Event> take() {
        char chunk[65536];
        for (ssize_t n; (n = ::read(read_, chunk, sizeof chunk)) > 0;) pending_.append(chunk, static_cast<std::size_t>(n));
        std::vector<lumo::Event> events;
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            if (auto event = lumo::Event::deserialize(pending_.substr(0, end))) events.push_back(std::move(*event));
            pending_.erase(0, end + 1);
        }
        return events;
    }

private:
    int read_ = -1;
    int write_ = -1;
    std::string pending_;
};

std::optional<unsigned> parse_count(const std::string& text, unsigned low, unsigned high) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

int run_load_profile(inspect::Args args) {
    const auto usage = [] {
        for (const auto& command : inspect::commands()) {
            if (command.name == "load-profile") return inspect::usage(command);
        }
        return 2;
    };
    if (args.empty()) return usage();
    bool storyboard = true;
    unsigned repeat = 1;
    std::optional<std::string> diff;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        if (args[i] == "--storyboard") {
            const auto on = parse_count(args[i + 1], 0, 1);
            if (!on) return usage();
            storyboard = *on == 1;
        } else if (args[i] == "--repeat") {
            const auto n = parse_count(args[i + 1], 1, 1000);
            if (!n) return usage();
            repeat = *n;
        } else if (args[i] == "--diff") {
            diff = args[i + 1];
        } else {
            return usage();
        }
    }

    auto wakeup = lumo::window::Wakeup::create();
    if (!wakeup) return inspect::fail(wakeup.error().message());
    auto queue = std::make_shared<lumo::window::UserQueue<lumo::wall::WallUserEvent>>(*wakeup);
    EventLines events;
    OffscreenLoop loop;
    lumo::wall::SteadyClock clock;
    lumo::wall::WallPlatform platform{loop, clock};
    platform.open_surface = [](const lumo::window::Window&) -> lumo::Result<std::unique_ptr<lumo::gpu::Surface>> {
        auto surface = lumo::gpu::OffscreenSurface::create();
        if (!surface) return std::unexpected(surface.error());
        return std::unique_ptr<lumo::gpu::Surface>(std::move(*surface));
    };
    lumo::wall::WallApp app(platform,
                            lumo::wall::WallShared{lumo::wall::WallProxy(queue),
                                                   std::make_shared<lumo::wall::EventOut>(events.write_end()),
                                                   std::make_shared<lumo::wall::CommandQueue>()},
                            std::pair<std::uint32_t, std::uint32_t>{1280, 720}, std::nullopt);
    // Archives are opened into the private folder, as the renderer does.
    if (auto temp = lumo::sys::private_temp_dir()) app.temp_dir = *temp;
    auto engine = lumo::audio::Engine::start(
        std::make_unique<lumo::audio::NullOutput>(lumo::audio::NullOutput::Options{.paced = false}));
    if (!engine) return inspect::fail(engine.error().message());
    app.audio = std::make_unique<lumo::wall::AudioPipeline>(std::move(*engine));

    lumo::LoadCommand load;
    load.path = args[0];
    load.storyboard = storyboard;
    load.diff = diff;
    inspect::Json runs = inspect::Json::array();
    for (unsigned run = 1; run <= repeat; ++run) {
        app.handle_command(lumo::Command{load});
        std::optional<std::string> error;
        bool loaded = false;
        for (const auto& event : events.take()) {
            if (event.get_if<lumo::Event::Loaded>() != nullptr) loaded = true;
            if (const auto* e = event.get_if<lumo::Event::Error>()) error = e->message;
        }
        // The frame the loop would draw next.
        if (auto window = loop.window.lock(); window && window->redraw_requested) {
            window->redraw_requested = false;
            app.handle_event(lumo::window::WindowEvent{lumo::window::WindowEvent::Kind::RedrawRequested, window->id()});
        }
        // Only a load that finished keeps its steps: a failed run has none.
        inspect::Json steps = inspect::Json::array();
        for (const auto& step : app.last_load_steps) {
            steps.push_back(inspect::Json{{"step", step.name}, {"wall_ms", step.wall_ms}, {"cpu_ms", step.cpu_ms}});
        }
        runs.push_back(inspect::Json{{"run", run},
                                     {"loaded", loaded},
                                     {"error", error ? inspect::Json(*error) : inspect::Json(nullptr)},
                                     {"wall_ms", lumo::sys::total_wall_ms(app.last_load_steps)},
                                     {"cpu_ms", lumo::sys::total_cpu_ms(app.last_load_steps)},
                                     {"steps", std::move(steps)}});
        app.last_load_steps.clear();
    }
    app.unload();

    inspect::Json doc;
    doc["file"] = args[0];
    doc["storyboard"] = storyboard;
    doc["size"] = {1280, 720};
    doc["runs"] = std::move(runs);
    return inspect::print(doc);
}

} // namespace
