#pragma once
// The built-in sample set that answers when neither the beatmap nor the skin has a sample.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillon::hitsound {

// The built-in WAV bytes for a set ("normal", "soft", "drum") and a sample name, compared
// exactly. Under any other set only the spinner sounds and the combo break have one.
std::optional<std::span<const std::uint8_t>> default_sample(std::string_view set, std::string_view sample);

} // namespace quillon::hitsound
