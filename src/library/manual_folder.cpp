#include "src/library/manual_folder.hpp"

namespace lumo::library {

std::optional<std::filesystem::path> read_manual_folder(ManualFolder& slot) {
    auto access = slot.lock();
    if (access.broken()) return std::nullopt;
    return access.value();
}

Result<void> set_manual_folder(ManualFolder& slot, const std::optional<std::filesystem::path>& folder,
                               const std::function<Result<void>(const std::filesystem::path&)>& check) {
    auto access = slot.lock();
    if (access.broken()) return fail("配置锁中毒");
    access.value().reset();
    if (!folder) return {};
    if (auto checked = check(*folder); !checked) return checked;
    access.value() = *folder;
    return {};
}

} // namespace lumo::library
