/*
 * Wraps libzip in two owners, one for an open archive and one for an entry being read. Opening
 * runs libzip's consistency checks; entries are then described or opened by index. A reader draws
 * its data from the archive, so the archive must stay open while it is read. libzip's failures
 * become error results carrying its own text, except that a repeated name is looked up and
 * reported.
 */
#include "src/loader/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace lumo::loader {
namespace {

zip_t* z(void* p) { return static_cast<zip_t*>(p); }

std::string archive_error(zip_t* zip) { return zip_strerror(zip); }

// The first name that an earlier entry already has, read with the consistency checks off (they
// are what refuses a repeated name); none when the archive does not open that way either. The
// descriptor is closed.
std::optional<std::string> repeated_name(int fd) {
    int code = 0;
    // The first attempt may have moved the descriptor's read position, so it is rewound. Once
    // `zip_fdopen` succeeds libzip owns the descriptor; after a failure it must still be closed
    // here.
    zip_t* zip = ::lseek(fd, 0, SEEK_SET) == 0 ? zip_fdopen(fd, ZIP_RDONLY, &code) : nullptr;
    if (zip == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    std::set<std::string, std::less<>> seen;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count && !found; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name != nullptr && !seen.emplace(name).second) found = name;
    }
    // `found` holds a copy, so it survives the release of libzip's names.
    zip_discard(zip);
    return found;
}

} // namespace

std::expected<ZipArchive, ZipArchive::OpenError> ZipArchive::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(OpenError{false, Error(std::strerror(errno))});
    int code = 0;
    zip_t* zip = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (zip == nullptr) {
        // libzip says only "File already exists": the message names the entry.
        if (code == ZIP_ER_EXISTS) {
            // `repeated_name` has closed the descriptor whatever it returns, so only the other
            // branch closes it. Without a name, libzip's general text below is used.
            if (auto name = repeated_name(fd)) return std::unexpected(OpenError{true, Error("重复的条目: " + *name)});
        } else {
            ::close(fd);
        }
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(OpenError{true, Error(std::move(text))});
    }
    return ZipArchive(zip);
}

ZipArchive::~ZipArchive() {
    // The archive is only read, so there are no changes to write back. A moved-from object holds
    // null and is skipped.
    if (zip_ != nullptr) zip_discard(z(zip_));
}
ZipArchive::ZipArchive(ZipArchive&& other) noexcept : zip_(std::exchange(other.zip_, nullptr)) {}

std::uint64_t ZipArchive::size() const { return static_cast<std::uint64_t>(zip_get_num_entries(z(zip_), 0)); }

Result<ZipEntry> ZipArchive::entry(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z(zip_), index, ZIP_FL_ENC_GUESS, &st) != 0) return fail(archive_error(z(zip_)));
    ZipEntry out;
    out.name = st.name != nullptr ? st.name : "";
    // `valid` tells which fields libzip filled in. An unknown size becomes 0, and `write_entry`
    // then refuses the entry at its first byte.
    out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    out.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z(zip_), index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        // For entries made on Unix the upper 16 bits are the file mode: 0xA1FF0000 gives 0xA1FF,
        // whose type bits 0xA000 mean a symbolic link.
        out.symlink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    }
    return out;
}

Result<ZipEntryReader> ZipArchive::open_entry(std::uint64_t index) const {
    zip_file_t* file = zip_fopen_index(z(zip_), index, 0);
    if (file == nullptr) return fail(archive_error(z(zip_)));
    return ZipEntryReader(file);
}

ZipEntryReader::~ZipEntryReader() {
    if (file_ != nullptr) zip_fclose(static_cast<zip_file_t*>(file_));
}
ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

Result<std::size_t> ZipEntryReader::read(std::span<char> buffer) {
    auto* file = static_cast<zip_file_t*>(file_);
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    // A negative count has to be caught before the cast to an unsigned size; 0 is the end of the
    // entry.
    if (n < 0) return fail(zip_error_strerror(zip_file_get_error(file)));
    return static_cast<std::size_t>(n);
}

} // namespace lumo::loader
