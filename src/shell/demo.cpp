#include "src/shell/demo.hpp"

#include "src/ctl/playback_restore.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/stable/install_dir.hpp"

#include <system_error>

namespace lumo::shell {

std::optional<std::filesystem::path> bundled_demo(const std::optional<std::filesystem::path>& resource_dir) {
    if (!resource_dir) return std::nullopt;
    auto file = *resource_dir / "demo" / std::filesystem::path(std::u8string(demo_beatmap_name.begin(), demo_beatmap_name.end()));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

Result<bool> play_demo_without_installation(ctl::App& app, const std::optional<std::filesystem::path>& demo) {
    if (!demo) return false;
    if (lazer::find_data_dir() || stable::find_install_dir()) return false;
    if (auto sent = ctl::play_path(app, *demo, std::nullopt, 0.0f, true); !sent) return std::unexpected(std::move(sent.error()));
    return true;
}

} // namespace lumo::shell
