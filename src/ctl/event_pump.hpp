#pragma once
// One event pump per renderer process: reads its standard output line by line, keeps the last
// event that describes the renderer's state, lets a track end advance the playlist, and
// forwards every event to the page as "wall://event".

#include "platform/sys/unique_fd.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

namespace lumo::ctl {

class App;

inline constexpr std::string_view event_host_event = "wall://event";
// The size of the pump's reads from the renderer's output.
inline constexpr std::size_t pump_buffer_size = 8192;

// What the pump does with one line. Stop after `exited`.
enum class PumpStep { next_line, stop };
PumpStep handle_event_line(App& app, std::string_view line);

// The pump thread's body: runs until the renderer reports `exited` or its output ends, then
// closes the output, sets `output_ended` and tells the page `exited` once more. An output that
// ended without `exited` while `stop_asked` is unset was a renderer ending by itself: it is
// reaped and counted as not running before the page hears of it, and a new one follows
// (self_end.hpp).
void event_pump(std::shared_ptr<App> app, sys::UniqueFd output, std::shared_ptr<std::atomic<bool>> output_ended,
                std::shared_ptr<std::atomic<bool>> stop_asked);

} // namespace lumo::ctl
