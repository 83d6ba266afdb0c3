#pragma once
// The skin.ini reader: the text of a skin's skin.ini into its `SkinConfig`. Pure text work that
// never fails; a line it cannot use is dropped on its own.

#include "quillon/skin/config.hpp"

#include <optional>
#include <string_view>

namespace quillon::skin {

// Starts from the empty record with version 1.0, so a file without a usable Version reads as 1.0.
SkinConfig decode_skin_ini(std::string_view text);

// One colour line, "Key: r,g,b[,a]", into the configuration: Combo1 … Combo8 append a combo
// colour, any other key sets a named colour. Alpha is read only when allowed; an unusable line
// changes nothing.
void decode_colour_line(SkinConfig& config, std::string_view line, bool allow_alpha);

// The value part of a colour line ("r,g,b[,a]"), or nullopt when it is not a colour.
std::optional<Colour> read_colour_value(std::string_view value, bool allow_alpha);

} // namespace quillon::skin
