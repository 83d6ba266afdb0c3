#include "src/commands/system_commands.hpp"

#include "platform/desktop/open_uri.hpp"
#include "platform/sys/unique_fd.hpp"
#include "src/commands/shell_restart.hpp"
#include "src/ctl/quit.hpp"
#include "src/logging/logger.hpp"
#include "src/protocol/json_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace lumo::commands {
namespace {

bool is_blank(std::string_view text) {
    // What a log of blank lines holds: ASCII blanks and line ends.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// The bytes as they are over the file, created when missing; the system's text on failure.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    sys::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return fail(std::strerror(errno));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd.release()) != 0) return fail(std::strerror(errno));
    return {};
}

// Our own windows, and those of the renderer running now.
IsOurs ours(ctl::WallState& state) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    return [&state, self](std::uint32_t pid) {
        if (pid == self) return true;
        std::lock_guard lock(state.child_lock);
        return state.child.running && static_cast<std::uint32_t>(state.child.running->child.pid()) == pid;
    };
}

} // namespace

std::string not_web_address_text(std::string_view url) { return fmt::format("仅支持 http(s) 链接:{}", url); }

std::string browser_failed_text(std::string_view error) { return fmt::format("打开浏览器失败:{}", error); }

bool is_web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

Result<std::string> restart_explorer(Call& call, const Arguments&) {
    if (auto restarted = restart_desktop_shell(ours(call.app.state())); !restarted) {
        return std::unexpected(std::move(restarted.error()));
    }
    return std::string("null");
}

Result<std::string> desktop_shell(Call& call, const Arguments&) {
    const auto found = find_shell_process(ours(call.app.state()));
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("{");
    json.key("name", true);
    if (found && !found->argv.empty()) {
        json.string(std::filesystem::path(found->argv.front()).filename().string());
    } else {
        json.raw("null");
    }
    json.key("reason", false);
    if (found) {
        json.raw("null");
    } else {
        json.string(found.error().root());
    }
    json.raw("}");
    return out;
}

Result<std::string> open_url(Call&, const Arguments& args) {
    const auto& url = args.get<std::string>(0);
    if (!is_web_address(url)) return fail(not_web_address_text(url));
    if (auto opened = desktop::open_uri(url); !opened) return fail(browser_failed_text(opened.error().root()));
    return std::string("null");
}

Result<std::string> close_window(Call& call, const Arguments& args) {
    const auto& mode = args.get<std::string>(0);
    const bool remember = args.get<bool>(1);
    Result<void> saved;
    if (remember && (mode == "tray" || mode == "exit")) {
        auto& state = call.app.state();
        // Released before the window is hidden or the application quits.
        std::lock_guard lock(state.settings_lock);
        state.settings.close_action = mode;
        saved = state.settings.save();
    }
    if (mode == "exit") {
        ctl::quit_application(call.app);
    } else if (!call.app.state().tray_is_shown()) {
        // No tray host to bring a hidden window back: down to the taskbar instead.
        call.app.host().minimise_window(call.window);
    } else {
        call.app.host().hide_window(call.window);
    }
    // The answer is carried out all the same; only its remembering failed.
    if (!saved) return std::unexpected(std::move(saved.error()));
    return std::string("null");
}

Result<std::string> tray_available(Call& call, const Arguments&) {
    return std::string(call.app.state().tray_is_shown() ? "true" : "false");
}

Result<std::string> start_notice(Call& call, const Arguments&) {
    auto& state = call.app.state();
    std::optional<std::string> notice;
    {
        std::lock_guard lock(state.notice_lock);
        notice = std::exchange(state.start_notice, std::nullopt);
    }
    if (!notice) return std::string("null");
    std::string out;
    protocol::JsonWriter json(out);
    json.string(*notice);
    return out;
}

Result<std::string> export_log(Call& call, const Arguments&) {
    auto text = logging::read_log_text();
    if (!text) return fail(std::string(no_log_text));
    if (is_blank(*text)) return fail(std::string(empty_log_text));

    ctl::Host& host = call.app.host();
    auto saved = call.runtime.run_blocking([&host, text = std::move(*text)]() -> Result<std::optional<std::filesystem::path>> {
        const ctl::DialogFilter filters[] = {{"日志", {"log", "txt"}}};
        auto chosen = host.save_file_dialog(filters, log_proposed_name);
        if (!chosen) return std::optional<std::filesystem::path>();
        if (auto written = write_whole_file(*chosen, text); !written) return std::unexpected(std::move(written.error()));
        return chosen;
    });
    if (!saved) return std::unexpected(std::move(saved.error()));
    if (!*saved) return std::unexpected(std::move(saved->error()));
    if (!**saved) return std::string("null");
    std::string out;
    protocol::JsonWriter json(out);
    json.path(***saved);
    return out;
}

} // namespace lumo::commands
