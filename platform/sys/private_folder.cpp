/*
 * Creates a chain of folders one level at a time, then checks the last one and tightens its mode.
 */
#include "platform/sys/private_folder.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumo::sys {

Result<void> make_private_folder(const std::filesystem::path& folder) {
    std::filesystem::path at;
    for (const auto& part : folder) {
        at /= part;
        // EEXIST is accepted at each level, even when a plain file has the name; for the last
        // level the S_ISDIR check below catches that.
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail(fmt::format("cannot make folder {}: {}", at.string(), std::strerror(errno)));
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return fail(fmt::format("cannot make folder {}: {}", folder.string(), std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return fail(fmt::format("cannot make folder {}: {}", folder.string(), std::strerror(ENOTDIR)));
    // The mask drops the bits of group and others but keeps the owner's: 0755 becomes 0700.
    if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0 && ::chmod(folder.c_str(), st.st_mode & 07700) != 0) {
        return fail(fmt::format("cannot make folder {} private: {}", folder.string(), std::strerror(errno)));
    }
    return {};
}

} // namespace lumo::sys
