#include "src/stable/manual_dir.hpp"

#include <fmt/format.h>

#include <system_error>

namespace lumo::stable {
namespace {

namespace fs = std::filesystem;

detail::ManualSlot& process_slot() {
    static detail::ManualSlot slot;
    return slot;
}

} // namespace

bool holds_osu_db(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "osu!.db", ec);
}

namespace detail {

std::optional<fs::path> manual_dir(ManualSlot& slot) { return library::read_manual_folder(slot); }

Result<void> set_manual_dir(ManualSlot& slot, const std::optional<fs::path>& folder) {
    return library::set_manual_folder(slot, folder, [](const fs::path& chosen) -> Result<void> {
        if (!holds_osu_db(chosen)) return fail(fmt::format("所选目录中没有 osu!.db:{}", chosen.string()));
        return {};
    });
}

} // namespace detail

std::optional<fs::path> manual_dir() { return detail::manual_dir(process_slot()); }

Result<void> set_manual_dir(const std::optional<fs::path>& folder) {
    return detail::set_manual_dir(process_slot(), folder);
}

} // namespace lumo::stable
