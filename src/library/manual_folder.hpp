#pragma once
// The folder a user chose by hand for a library source, shared by the threads that read it.
// Setting it checks the folder with the lock held, so a reader waits for the outcome; the old
// folder is cleared first, so a refused folder leaves none chosen.

#include "platform/sys/error.hpp"
#include "src/library/guarded.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace lumo::library {

using ManualFolder = Guarded<std::optional<std::filesystem::path>>;

// Nothing when a holder broke the lock.
std::optional<std::filesystem::path> read_manual_folder(ManualFolder& slot);

// "配置锁中毒" when a holder broke the lock; else the check's error, or the folder chosen (none
// for nullopt, which needs no check).
Result<void> set_manual_folder(ManualFolder& slot, const std::optional<std::filesystem::path>& folder,
                               const std::function<Result<void>(const std::filesystem::path&)>& check);

} // namespace lumo::library
