#include "src/loader/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lumo::loader {
namespace {

zip_t* z(void* p) { return static_cast<zip_t*>(p); }

std::string archive_error(zip_t* zip) { return zip_strerror(zip); }

} // namespace

std::expected<ZipArchive, ZipArchive::OpenError> ZipArchive::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(OpenError{false, Error(std::strerror(errno))});
    int code = 0;
    zip_t* zip = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (zip == nullptr) {
        ::close(fd);
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(OpenError{true, Error(std::move(text))});
    }
    return ZipArchive(zip);
}

ZipArchive::~ZipArchive() {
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
    out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    out.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z(zip_), index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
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
    if (n < 0) return fail(zip_error_strerror(zip_file_get_error(file)));
    return static_cast<std::size_t>(n);
}

} // namespace lumo::loader
