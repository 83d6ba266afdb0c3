#pragma once
// The page's system actions: restarting the desktop's shell, opening a web address in the
// default browser, carrying out the answer of the close dialog, and saving a copy of the log.

#include "src/commands/dispatch.hpp"

#include <span>
#include <string>
#include <string_view>

namespace lumo::commands {

inline constexpr std::string_view no_log_text = "日志文件尚未生成(先打开日志记录)";
inline constexpr std::string_view empty_log_text = "日志为空";
inline constexpr std::string_view log_proposed_name = "lumo-log.log";

// "仅支持 http(s) 链接:{url}" and "打开浏览器失败:{error}".
std::string not_web_address_text(std::string_view url);
std::string browser_failed_text(std::string_view error);

// Only "https://" and "http://" as written, lower case: another scheme (or the same one in
// capitals, or after a blank) never reaches the handler lookup.
bool is_web_address(std::string_view url);

Result<std::string> restart_explorer(Call& call, const Arguments& args);
// What restart_explorer would restart here: {"name": the program's file name, "reason": null},
// or {"name": null, "reason": why there is none (no display, no desktop process)}.
Result<std::string> desktop_shell(Call& call, const Arguments& args);
Result<std::string> open_url(Call& call, const Arguments& args);
// "tray" and "exit" may be remembered as the close action; "exit" quits; any other mode hides
// the calling window. Never fails.
Result<std::string> close_window(Call& call, const Arguments& args);
// Whether a tray host shows the tray icon: the close dialog offers the tray only then.
Result<std::string> tray_available(Call& call, const Arguments& args);
// What the start has to tell the page once (settings.json kept aside unread), then null.
Result<std::string> start_notice(Call& call, const Arguments& args);
// The save dialog and the write run on the pool; replies the path written, or null on cancel.
Result<std::string> export_log(Call& call, const Arguments& args);

} // namespace lumo::commands
