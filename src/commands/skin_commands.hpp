#pragma once
// The skin commands: the list of installed skins, and the choice of one (or of the built-in
// skin), stored in the setting `skin` and sent to the renderer. Both do their work on the pool
// for blocking work: listing may read client.realm and folders, choosing an osu!lazer skin
// copies its files out of the file store.

#include "src/commands/dispatch.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lumo::commands {

// {} is the id after "realm:skin:" / the path as given.
inline constexpr std::string_view lazer_skin_unavailable_text = "皮肤不可用:realm:skin:{}";
inline constexpr std::string_view skin_missing_text = "皮肤不存在:{}";

Result<std::string> skin_list(Call& call, const Arguments& args);
Result<std::string> set_skin(Call& call, const Arguments& args);

// Stores and saves `skin` (none: the built-in skin), then sends it with `force_skin_colours`.
// A failed send is the result; the setting stays changed and saved.
Result<void> apply_skin(ctl::App& app, const std::optional<std::string>& skin);

} // namespace lumo::commands
