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

std::optional<fs::path> manual_dir(ManualSlot& slot) {
    auto access = slot.lock();
    if (access.broken()) return std::nullopt;
    return access.value();
}

Result<void> set_manual_dir(ManualSlot& slot, const std::optional<fs::path>& folder) {
    // Held through the check, so that a reader waits for the outcome.
    auto access = slot.lock();
    if (access.broken()) return fail("配置锁中毒");
    access.value().reset();
    if (!folder) return {};
    if (!holds_osu_db(*folder)) return fail(fmt::format("所选目录中没有 osu!.db:{}", folder->string()));
    access.value() = *folder;
    return {};
}

} // namespace detail

std::optional<fs::path> manual_dir() { return detail::manual_dir(process_slot()); }

Result<void> set_manual_dir(const std::optional<fs::path>& folder) {
    return detail::set_manual_dir(process_slot(), folder);
}

} // namespace lumo::stable
