// The bodies attached to the command table. A row of the table whose body is not listed here
// answers as an unknown name until its body is written.

#include "src/commands/dispatch.hpp"
#include "src/commands/query_commands.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lumo::commands {
namespace {

struct Attached {
    std::string_view name;
    Body body;
};

constexpr Attached attached[] = {
    {"get_status", get_status},
    {"get_settings", get_settings},
    {"playing_track", playing_track},
    {"current_track", current_track},
    {"dir_status", dir_status},
    {"monitors", monitors},
    {"ffmpeg_bin_status", ffmpeg_bin_status},
    {"audio_devices", audio_devices},
};

} // namespace

Body find_body(std::string_view name) {
    const auto it = std::find_if(std::begin(attached), std::end(attached), [&](const Attached& a) { return a.name == name; });
    return it == std::end(attached) ? nullptr : it->body;
}

} // namespace lumo::commands
