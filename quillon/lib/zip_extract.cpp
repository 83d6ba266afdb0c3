/*
 * Unpacks an archive entry by entry, resolving each name relative to open directory descriptors
 * instead of building full paths. An entry passes the link test, then name normalisation, then the
 * opening of its parent folders, then an exclusive file creation, and its data is copied only
 * after all four. Trouble with a single entry is recorded and the loop moves on, while a passed
 * cap or a failed write ends the whole extraction. The set of written names and the running byte
 * total are shared by all entries.
 */
#include "quillon/lib/zip_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace quillon {
namespace {

// Discarding closes the archive without writing anything back, which suits one opened read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Owns one file descriptor and closes it on destruction; a negative value means there is nothing
// to close.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swapping hands the old descriptor to the moved-from object, whose destructor then closes it.
    // The folder walk relies on this to release each parent.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// For entries made on Unix, the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
// shifted gives 0xA1FF, whose type bits 0xA000 mean a symbolic link. An entry whose attributes
// cannot be read counts as no link.
bool is_link_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Opens (making when missing) each folder of `parts` below `root`, never through a link.
lumo::Result<Descriptor> open_folders(int root, const std::vector<std::string_view>& parts) {
    // Works on a duplicate, so the caller's root stays open for later entries. With no parts, the
    // duplicate itself is the result.
    Descriptor current(::dup(root));
    for (const auto part : parts) {
        const std::string name(part);
        // An existing name is accepted here because the open below decides: it fails on a link or
        // on anything that is not a directory.
        if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            return lumo::fail(fmt::format("cannot make folder {}: {}", name, std::strerror(errno)));
        }
        Descriptor next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return lumo::fail(fmt::format("cannot open folder {}: {}", name, std::strerror(errno)));
        current = std::move(next);
    }
    return current;
}

// Keeps empty parts, so "a//b" gives "a", "", "b" and "a/" gives "a", "". The parts are views into
// the path's text, which must outlive them.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// One write may take fewer bytes than asked, so the rest is retried from where it stopped. On
// failure errno is left for the caller's message.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string contained_entry_name(std::string_view name) {
    std::string slashed(name);
    std::ranges::replace(slashed, '\\', '/');
    // Tested after the backslashes are replaced, so a leading "\" counts as absolute too.
    if (slashed.starts_with('/')) return {};
    if (slashed.size() >= 2 && slashed[1] == ':' &&
        ((slashed[0] >= 'A' && slashed[0] <= 'Z') || (slashed[0] >= 'a' && slashed[0] <= 'z'))) {
        return {};
    }
    std::string out;
    for (const auto part : split(slashed)) {
        if (part.empty() || part == ".") continue;
        // A ".." refuses the whole name even where it would stay inside: "a/../b" gives empty,
        // while "a/./b" gives "a/b".
        if (part == "..") return {};
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

lumo::Result<ZipExtraction> extract_zip(const std::filesystem::path& archive_path, const std::filesystem::path& folder,
                                        const ZipLimits& limits) {
    int error_code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error_code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return lumo::fail(text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
        return lumo::fail(fmt::format("more than {} entries", limits.max_entries));
    }
    Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) return lumo::fail(fmt::format("cannot open folder {}: {}", folder.string(), std::strerror(errno)));

    ZipExtraction out;
    out.entries = static_cast<std::size_t>(count);
    std::set<std::string> written;
    std::uint64_t total = 0;
    std::array<char, 64 * 1024> buffer{};
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
        // A name that cannot be read becomes empty, which the containment check below then skips.
        const std::string entry = raw != nullptr ? raw : "";
        const auto skip = [&](std::string reason) { out.skipped.push_back({entry, std::move(reason)}); };
        if (is_link_entry(archive.get(), i)) {
            skip("a symbolic link");
            continue;
        }
        const std::string name = contained_entry_name(entry);
        if (name.empty()) {
            skip("a name outside the folder");
            continue;
        }
        auto parts = split(name);
        // Read from the raw entry, since normalising has already dropped the trailing slash that
        // marks a folder.
        const bool is_folder = entry.ends_with('/') || entry.ends_with('\\');
        const std::string_view file = is_folder ? std::string_view{} : parts.back();
        if (!is_folder) parts.pop_back();
        auto parent = open_folders(root.get(), parts);
        if (!parent) {
            skip(parent.error().message());
            continue;
        }
        if (is_folder) continue;
        if (written.contains(name)) {
            skip("a repeated name");
            continue;
        }
        const std::string file_name(file);
        // Exclusive creation also catches what the set of names cannot, such as two spellings that
        // the file system treats as one.
        Descriptor target(::openat(parent->get(), file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   0600));
        if (target.get() < 0) {
            skip(errno == EEXIST ? "a repeated name" : std::strerror(errno));
            continue;
        }
        // Recorded before the data is read, so a later entry of the same name is skipped even if
        // this one proves damaged and its file is removed.
        written.insert(name);
        std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(archive.get(), i, 0));
        std::string damaged;
        // The target file exists by now, so a failed open goes on to the removal below instead of
        // skipping here.
        if (!source) damaged = zip_strerror(archive.get());
        std::uint64_t size = 0;
        while (source && damaged.empty()) {
            const zip_int64_t n = zip_fread(source.get(), buffer.data(), buffer.size());
            if (n < 0) {
                damaged = zip_file_strerror(source.get());
                break;
            }
            if (n == 0) break;
            size += static_cast<std::uint64_t>(n);
            total += static_cast<std::uint64_t>(n);
            // Both caps count bytes actually decompressed and are tested before the write, so the
            // chunk that passes a cap never reaches the disk.
            if (size > limits.max_file_bytes) {
                return lumo::fail(fmt::format("{}: larger than {} bytes", entry, limits.max_file_bytes));
            }
            if (total > limits.max_total_bytes) {
                return lumo::fail(fmt::format("more than {} bytes in all", limits.max_total_bytes));
            }
            if (!write_all(target.get(), buffer.data(), static_cast<std::size_t>(n))) {
                return lumo::fail(fmt::format("cannot write {}: {}", name, std::strerror(errno)));
            }
        }
        if (!damaged.empty()) {
            // A damaged entry leaves no half-written file behind.
            ::unlinkat(parent->get(), file_name.c_str(), 0);
            skip(damaged);
        }
    }
    return out;
}

} // namespace quillon
