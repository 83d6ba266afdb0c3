#pragma once
// The renderer's upscale text from the two upscale settings.

#include <string>
#include <string_view>

namespace lumo::ctl {

// An Anime4K mode ("anime4k…", at least 7 characters) carries its quality after a hyphen,
// except the default quality "m", which the renderer assumes; every other mode stands alone.
std::string upscale_spec(std::string_view mode, std::string_view quality);

} // namespace lumo::ctl
