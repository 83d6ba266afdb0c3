#include "src/ctl/upscale_spec.hpp"

namespace lumo::ctl {

std::string upscale_spec(std::string_view mode, std::string_view quality) {
    const bool anime4k = mode.size() >= 7 && mode.starts_with("anime4k");
    const bool named_quality = quality == "l" || quality == "s" || quality == "vl" || quality == "ul";
    std::string spec(mode);
    if (anime4k && named_quality) {
        spec += '-';
        spec += quality;
    }
    return spec;
}

} // namespace lumo::ctl
