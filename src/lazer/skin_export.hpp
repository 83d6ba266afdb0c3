#pragma once
// Copying an osu!lazer skin out of the file store into a folder the renderer can read as a skin.

#include "platform/sys/error.hpp"
#include "src/library/library.hpp"

#include <filesystem>

namespace lumo::lazer {

// Copies the skin's files into `destination` / (the skin's name made safe), or into
// `destination` itself when the name makes nothing. A file already there with the source's
// length is not copied again; nothing is deleted. The first failure ends the export with
// "创建皮肤缓存目录失败:{}", "创建皮肤子目录失败:{}" or "挂载皮肤文件 {name} 失败:{reason}".
Result<std::filesystem::path> export_skin(const std::filesystem::path& data_dir, const LazerSkin& skin,
                                          const std::filesystem::path& destination);

} // namespace lumo::lazer
