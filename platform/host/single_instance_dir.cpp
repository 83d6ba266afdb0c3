#include "platform/host/single_instance_dir.hpp"

#include "platform/sys/private_temp.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumo::host {

namespace {

// The runtime folder's own entry for us, made when missing; none when it is not safe to use.
std::optional<std::filesystem::path> runtime_entry(std::string_view runtime_dir) {
    const std::filesystem::path base(runtime_dir);
    if (runtime_dir.empty() || !base.is_absolute()) return std::nullopt;
    const std::filesystem::path dir = base / "com.velthar.lumo";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return std::nullopt;
    return dir;
}

} // namespace

Result<std::filesystem::path> single_instance_dir_from(std::optional<std::string_view> runtime_dir,
                                                       const std::filesystem::path& temp_base) {
    if (runtime_dir) {
        if (auto dir = runtime_entry(*runtime_dir)) return *dir;
    }
    return sys::private_temp_dir_in(temp_base);
}

Result<std::filesystem::path> single_instance_dir() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (auto dir = runtime_entry(runtime)) return *dir;
    }
    return sys::private_temp_dir();
}

} // namespace lumo::host
