// Any bytes as the names a storyboard script or the settings hand us: image names and their
// candidates, the escape check, animation frame names, name keys, budget values and upscale
// mode texts. None may crash; a name the escape check lets through stays inside its folder.

#include "quillon/lib/upscale.hpp"
#include "sablemere/render/budget.hpp"
#include "sablemere/render/texture.hpp"
#include "sablemere/storyboard/prepare.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    using namespace sablemere::render;

    const std::string name = storyboard_texture_name(input);
    check(name.find('\\') == std::string::npos);
    const auto candidates = texture_candidates(name);
    check(!candidates.empty() && candidates[0] == name && (candidates.size() == 1 || candidates.size() == 4));
    for (const auto& c : candidates) {
        if (!safe_relative_name(c)) continue;
        check(c.find('\0') == std::string::npos);
        const std::filesystem::path root = "/set";
        const std::string joined = (root / c).lexically_normal().string();
        check(joined == "/set" || joined.starts_with("/set/"));
    }
    (void)animation_frame_name(name, size > 0 ? data[0] : 0u);
    (void)sablemere::storyboard::storyboard_name_key(input);

    if (const auto mb = parse_budget_mb(input)) {
        const std::uint64_t bytes = budget_bytes(mb, default_cpu_budget, false);
        check(bytes == no_budget_limit || bytes == *mb << 20);
    }

    const auto mode = quillon::UpscaleMode::parse(input);
    check(same_upscaler(mode, mode));
    (void)quillon::to_string(mode);
    const std::size_t half = input.size() / 2;
    (void)quillon::UpscaleMode::parse(quillon::join_upscale_text(input.substr(0, half), input.substr(half)));
    return 0;
}
