#include "src/commands/player_commands.hpp"

#include "src/ctl/play_toggle.hpp"
#include "src/ctl/quit.hpp"
#include "src/ctl/renderer_process.hpp"

namespace lumo::commands {
namespace {

Result<std::string> send_reply(Call& call, const Command& command) {
    if (auto sent = ctl::send(call.app, command); !sent) return std::unexpected(std::move(sent.error()));
    return std::string("null");
}

} // namespace

Result<std::string> unload(Call& call, const Arguments&) { return send_reply(call, Command{Command::Unload{}}); }

Result<std::string> pause(Call& call, const Arguments&) { return send_reply(call, Command{Command::Pause{}}); }

Result<std::string> resume(Call& call, const Arguments&) { return send_reply(call, Command{Command::Resume{}}); }

Result<std::string> toggle_play(Call& call, const Arguments&) {
    if (auto toggled = ctl::toggle_play(call.app); !toggled) return std::unexpected(std::move(toggled.error()));
    return std::string("null");
}

Result<std::string> seek(Call& call, const Arguments& args) {
    return send_reply(call, Command{Command::Seek{args.get<float>(0)}});
}

Result<std::string> restart_wallpaper(Call& call, const Arguments&) {
    if (auto restarted = ctl::restart(call.app); !restarted) return std::unexpected(std::move(restarted.error()));
    return std::string("null");
}

Result<std::string> quit_app(Call& call, const Arguments&) {
    ctl::quit_application(call.app);
    return std::string("null");
}

} // namespace lumo::commands
