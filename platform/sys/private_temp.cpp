/*
 * Makes or reuses a per-user folder and returns its path only after checking its type, owner and
 * mode. private_temp_dir finds the base, private_temp_dir_in does the rest.
 */
#include "platform/sys/private_temp.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumo::sys {

Result<std::filesystem::path> private_temp_dir_in(const std::filesystem::path& base) {
    const std::filesystem::path dir = base / fmt::format("lumo-{}", ::getuid());
    // A name already taken is no error yet; the checks below decide about whatever is there.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(fmt::format("创建临时文件夹失败 {}: {}", dir.string(), std::strerror(errno)));
    }
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link shows as a link and not as its target.
    if (::lstat(dir.c_str(), &st) != 0) {
        return fail(fmt::format("临时文件夹不可用 {}: {}", dir.string(), std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode)) return fail(fmt::format("临时文件夹是符号链接,拒绝使用: {}", dir.string()));
    if (!S_ISDIR(st.st_mode)) return fail(fmt::format("临时文件夹不是文件夹,拒绝使用: {}", dir.string()));
    if (st.st_uid != ::getuid()) return fail(fmt::format("临时文件夹属于其他用户,拒绝使用: {}", dir.string()));
    // One bit for group or others is enough to refuse: 0750 leaves 050 under the mask.
    if ((st.st_mode & 077) != 0) {
        return fail(fmt::format("临时文件夹允许其他用户访问 ({:o}),拒绝使用: {}", st.st_mode & 0777, dir.string()));
    }
    return dir;
}

Result<std::filesystem::path> private_temp_dir() {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) return fail("找不到系统临时文件夹: " + ec.message());
    return private_temp_dir_in(base);
}

} // namespace lumo::sys
