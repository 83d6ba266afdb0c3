#pragma once
// The built renderer under test: `build/bin/lumo --wallpaper [args]` with pipes, speaking the
// protocol's event lines.

#include "src/protocol/event.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"

#include <memory>

namespace lumo::testing {

class LumoRenderer : public ChildProcess {
public:
    // `environment` as from environment_with(); the renderer's log stays on its standard error.
    explicit LumoRenderer(const std::vector<std::string>& args = {},
                          const std::vector<std::string>& environment = environment_with({}))
        : ChildProcess(built_program("lumo"), with_wallpaper(args), environment) {}
    // Started through `launcher` (a program and its first arguments; empty: none), the way a
    // test runs the renderer as another user.
    LumoRenderer(const std::vector<std::string>& launcher, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment)
        : ChildProcess(launcher.empty() ? built_program("lumo") : std::filesystem::path(launcher.front()),
                       launched(launcher, args), environment) {}

    // The next event line; a line that is no event fails the test's expectation and is skipped.
    std::optional<Event> read_event(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
            if (!line) return std::nullopt;
            auto event = Event::deserialize(*line);
            if (event) return std::move(*event);
            ADD_FAILURE() << "not an event line: " << *line;
        }
    }
    // Reads events until one of the kind comes; none at the time-out.
    template <class Kind>
    std::optional<Kind> read_until(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto event = read_event(std::max(left, std::chrono::milliseconds(0)));
            if (!event) return std::nullopt;
            if (const Kind* kind = event->get_if<Kind>()) return *kind;
        }
    }

private:
    static std::vector<std::string> launched(const std::vector<std::string>& launcher,
                                             const std::vector<std::string>& args) {
        if (launcher.empty()) return with_wallpaper(args);
        std::vector<std::string> all(launcher.begin() + 1, launcher.end());
        all.push_back(built_program("lumo").string());
        for (auto& a : with_wallpaper(args)) all.push_back(std::move(a));
        return all;
    }
    static std::vector<std::string> with_wallpaper(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--wallpaper"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

} // namespace lumo::testing

// Skips (strict: fails) the test when build/bin/lumo has not been built.
#define LUMO_REQUIRE_LUMO() LUMO_REQUIRE_PROGRAM(::lumo::testing::built_program("lumo").string())
