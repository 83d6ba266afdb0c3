#include "src/stable/set_folder.hpp"

#include "platform/sys/utf8.hpp"
#include "src/library/file_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace lumo::stable {
namespace {

// Lists the open folder into the set; takes the descriptor over.
void list_folder(int fd, LibrarySet& set) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..") continue;
        std::string name = utf8::make_valid(raw);
        if (library::is_picture_name(name)) {
            // A listing here carries no sizes: one stat per picture, relative to the open folder
            // so that the folder's path is not walked again. Only a regular file is a picture; a
            // folder named like one is not.
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
            if (info.st_size > 0) set.files.push_back({std::move(name), "", static_cast<std::uint64_t>(info.st_size)});
        } else if (library::is_sb_or_video(name)) {
            set.sb_video = true;
        }
    }
    ::closedir(dir);
}

} // namespace

std::int64_t unix_ms(const std::timespec& time) {
    if (time.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

LibrarySet scan_set_folder(ScanTask task) {
    LibrarySet set = std::move(task.set);
    set.root = utf8::make_valid(task.path.native());
    struct stat info {};
    bool timed = false;
    const int fd = ::open(task.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        timed = ::fstat(fd, &info) == 0;
        list_folder(fd, set);
    } else {
        // Not listable (no read permission) may still have a readable time.
        timed = ::stat(task.path.c_str(), &info) == 0;
    }
    set.date_added_ms = timed ? unix_ms(info.st_mtim) : 0;
    return set;
}

} // namespace lumo::stable
