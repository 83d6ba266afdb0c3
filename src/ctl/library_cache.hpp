#pragma once
// The library of the current source, read from the osu! installation once and then shared, and
// the covers found for its sets.

#include "platform/sys/error.hpp"
#include "src/library/library.hpp"

#include <string_view>

namespace lumo::ctl {

class App;

inline constexpr std::string_view no_stable_install_text = "未找到 osu!stable 安装目录(需要 osu!.db)";
inline constexpr std::string_view no_lazer_realm_text = "未找到 osu!lazer 数据目录(client.realm)";

// The library of `source` ("stable", anything else for osu!lazer): the one held when it was
// loaded for exactly this source and `force` is false, else a new load, which replaces it. The
// library lock is held for the whole load, so a second caller waits and then reuses the first
// one's library. After a load the playlist is brought in line with it and saved.
Result<SharedLibrary> load_library(App& app, std::string_view source, bool force);

// The library held, whatever its source; none before the first load. Never loads.
SharedLibrary cached_library(App& app);
// The library held when it was loaded for exactly `source`; none otherwise. Never loads.
SharedLibrary held_library(App& app, std::string_view source);

// Forgets every cover found.
void clear_cover_cache(App& app);

} // namespace lumo::ctl
