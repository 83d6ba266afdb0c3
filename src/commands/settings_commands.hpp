#pragma once
// The settings view's 40 commands, one setting each: checked, stored and saved under the
// settings lock, then carried to where the setting takes effect (a renderer command, a reload of
// the track playing, the log file, the autostart entry) with the lock released.

#include "src/commands/dispatch.hpp"

#include <span>
#include <string_view>

namespace lumo::commands {

struct NamedBody {
    std::string_view name;
    Body body;
};

// Their bodies, in the order of the command table.
std::span<const NamedBody> settings_bodies();

// The texts of the refused values ({} is the value as given). Two use a full-width colon.
inline constexpr std::string_view unknown_upscale_mode_text = "未知超分模式:{}";
inline constexpr std::string_view unknown_upscale_quality_text = "未知质量档:{}";
inline constexpr std::string_view unknown_render_mode_text = "未知渲染模式：{}";
inline constexpr std::string_view unknown_close_action_text = "未知关闭行为：{}";
// The key, then the path.
inline constexpr std::string_view no_such_tool_text = "{}:文件不存在 {}";
inline constexpr std::string_view tool_not_executable_text = "{}:不是可执行文件 {}";

} // namespace lumo::commands
