/*
 * Reads and replaces whole files through raw POSIX calls. Both functions hold their file in a
 * Descriptor, which closes it on every return path, and turn errno into a message through
 * os_error. Replacing keeps a fixed order: fill the temporary file, sync it, close it, rename it,
 * then sync the folder. A failure from the filling up to the rename goes through abandon, which
 * removes the temporary file.
 */
#include "platform/sys/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace lumo::sys {
namespace {

// The code comes in as an argument, taken by the caller right after the failing call, because
// later calls such as close may overwrite errno.
std::unexpected<Error> os_error(std::string_view what, const std::filesystem::path& path, int code) {
    return fail(fmt::format("{} {}: {}", what, path.string(), std::strerror(code)));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    // Closing reports its failure: on some file systems a failed write only shows there.
    int close() {
        int rc = 0;
        if (fd_ >= 0) rc = ::close(fd_);
        // Forgetting the number makes a second close, such as the destructor's, do nothing;
        // otherwise it could close a descriptor opened since under the same number.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the data; the rest goes out in the next round.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return os_error("cannot open", path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return os_error("cannot read", path, errno);
    if (!S_ISREG(info.st_mode)) return fail(fmt::format("{} is not a regular file", path.string()));

    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error("cannot read", path, errno);
        }
        if (n == 0) break;  // the file shrank since it was opened
        filled += static_cast<std::size_t>(n);
    }
    content.resize(filled);
    return content;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
    // mkostemp overwrites the six X in place, so temp then holds the real name that unlink and
    // rename need.
    std::string temp = path.string() + ".tmp-XXXXXX";
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return os_error("cannot create a temporary file for", path, errno);

    const auto abandon = [&](int code) {
        fd.close();
        ::unlink(temp.c_str());
        return os_error("cannot write", path, code);
    };
    if (!write_all(fd.get(), content)) return abandon(errno);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd.get()) != 0) return abandon(errno);
    if (fd.close() != 0) return abandon(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(errno);

    // The rename itself reaches the disk only with the folder's own entry.
    Descriptor folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

} // namespace lumo::sys
