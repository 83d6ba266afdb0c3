#pragma once
// Which records pass. A level named in the environment (LUMO_LOG) overrides everything; otherwise
// the target decides: the GPU layer is noisy and passes errors only, our own code and the packages
// the renderer drives pass up to Info, everything else (other libraries, the judging package)
// passes warnings and errors.
//
// A target matches a prefix when it equals it or continues it with a colon: `lumo` matches
// `lumo` and `lumo::wall`, not `lumox`. The GPU layer logs under `gpu` (`gpu::egl`, `gpu::gles`,
// ...); the osu!stable database reader under `lumo::stable`.

#include "platform/sys/log.hpp"

#include <optional>
#include <string_view>

namespace lumo::logging {

// A record passes a threshold when its level number is at most the threshold's; Off passes none.
enum class Threshold : int { Off = 0, Error, Warn, Info, Debug, Trace };

inline constexpr const char* level_variable = "LUMO_LOG";

// One of off, error, warn, info, debug, trace in any letter case, and nothing else (no blanks, no
// per-target rules).
std::optional<Threshold> parse_threshold(std::string_view text);

bool matches_prefix(std::string_view target, std::string_view prefix);

// The table's threshold for a target.
Threshold target_threshold(std::string_view target);

// The filter; `environment` is the level the environment gave, if a valid one.
bool passes(log::Level level, std::string_view target, std::optional<Threshold> environment);

} // namespace lumo::logging
