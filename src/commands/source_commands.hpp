#pragma once
// The page's library source commands: switching between osu!stable and osu!lazer, the whole
// library of a source, the folders chosen by hand, and the covers of sets (with a small cache).
// Their slow work (loads, image reads, the folder dialog) runs on the pool for blocking work;
// no lock of the state is held while they wait for it.

#include "src/commands/dispatch.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumo::commands {

// The cover cache never holds more: reaching it empties the cache whole before the next insert.
inline constexpr std::size_t cover_cache_limit = 80;

// "未知曲库源：{}" and "未知数据目录类型：{}", the text as the page sent it.
std::string unknown_source_text(std::string_view source);
std::string unknown_dir_kind_text(std::string_view kind);

Result<std::string> source_set(Call& call, const Arguments& args);
Result<std::string> library_refresh(Call& call, const Arguments& args);
// Holds the settings lock while it waits for the library lock, which a load holds for its
// whole length (seconds on a big library): every settings command waits meanwhile.
Result<std::string> set_data_dir(Call& call, const Arguments& args);
Result<std::string> pick_data_dir(Call& call, const Arguments& args);
Result<std::string> set_cover(Call& call, const Arguments& args);

} // namespace lumo::commands
