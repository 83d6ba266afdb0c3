#pragma once
// Stand-in for the upscale modes until they exist: every text gives off.

#include <string_view>

namespace lumo::wall::standin {

struct UpscaleMode {
    static UpscaleMode parse(std::string_view) { return {}; }
    bool operator==(const UpscaleMode&) const = default;
};

} // namespace lumo::wall::standin
