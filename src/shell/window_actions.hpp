#pragma once
// The main window and the tray as the user acts on them: showing the window (making it anew
// after a close to the tray), the close button by the setting `close_action`, and the six tray
// menu choices.

#include "platform/host/core.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/quit.hpp"

#include <cstdio>
#include <string_view>

namespace lumo::shell {

inline constexpr std::string_view main_label = "main";

enum class CloseChoice { Quit, Tray, Ask };

// "exit" quits, "tray" closes to the tray, anything else (absent included) asks the page.
CloseChoice close_choice(const std::optional<std::string>& close_action);

// Shows "main" restored and focused; creates it anew (a fresh page) when it is gone. Failures
// are ignored.
void show_main_window(host::Core& core);

// The window's close request: never closed by the host itself.
void on_close_request(ctl::App& app, host::Core& core, host::CloseRequest& request, ctl::QuitSleep sleep = {});

// A tray menu choice by its id; failures of prev, next and restart are written to `err`.
void on_tray_menu_event(ctl::App& app, host::Core& core, std::string_view id, std::FILE* err = stderr,
                        ctl::QuitSleep sleep = {});

// Gives memory back to the system after the window and its page are gone.
void trim_working_set();

} // namespace lumo::shell
