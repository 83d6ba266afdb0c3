#include "dornlet/realm.hpp"

#include "dornlet/utils.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dornlet {
namespace {

constexpr std::uint8_t magic[4] = {'T', '-', 'D', 'B'};

std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Owns one read-only mapping.
struct Mapping {
    void* base = nullptr;
    std::size_t length = 0;
    ~Mapping() {
        if (base) munmap(base, length);
    }
};

// Closes the descriptor on every path out of open().
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

RealmFileError os_error(const char* what) {
    return RealmFileError::io(fmt::format("{}: {}", what, std::strerror(errno)));
}

} // namespace

std::string RealmRef::text() const { return utils::ref_text(value); }

std::string Header::debug() const {
    return fmt::format("Header {{ top_ref: [{}, {}], fmt_ver: [{}, {}], flags: {} }}", top_ref[0], top_ref[1],
                       fmt_ver[0], fmt_ver[1], flags);
}

FileResult<Realm> Realm::from_bytes(std::shared_ptr<const void> owner, ByteSpan bytes) {
    if (bytes.size() < 24) {
        return invalid(fmt::format("file is {} bytes long, shorter than its 24-byte header", bytes.size()));
    }
    if (std::memcmp(bytes.data() + 16, magic, 4) != 0) return invalid("not a Realm file (magic mismatch)");
    const std::uint8_t flags = bytes[23];
    if (flags & 0x80) return unsupported("Encrypted Realm files are not supported");
    const std::uint8_t v0 = bytes[20], v1 = bytes[21];
    if (v0 != v1 || (v0 != 9 && v0 != 24)) {
        return unsupported(fmt::format("Unsupported Realm format version ({}.{}, supported: 9.9 and 24.24)", v0, v1));
    }
    Realm realm;
    realm.owner_ = std::move(owner);
    realm.bytes_ = bytes;
    realm.header_.top_ref = {le64(bytes.data()), le64(bytes.data() + 8)};
    std::memcpy(realm.header_.magic.data(), bytes.data() + 16, 4);
    realm.header_.fmt_ver = {v0, v1};
    realm.header_.reserved = bytes[22];
    realm.header_.flags = flags;
    return realm;
}

std::unexpected<RealmFileError> Realm::outside(std::uint64_t offset) {
    return invalid(fmt::format("offset {} outside file", utils::ref_text(offset)));
}

namespace realm {

FileResult<Realm> open(const std::filesystem::path& path) {
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return std::unexpected(os_error("cannot open file"));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(os_error("cannot read file length"));
    if (static_cast<std::uint64_t>(st.st_size) > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        return std::unexpected(RealmFileError::io("memory map length overflows isize"));
    }
    auto mapping = std::make_shared<Mapping>();
    if (st.st_size > 0) {
        mapping->length = static_cast<std::size_t>(st.st_size);
        void* base = ::mmap(nullptr, mapping->length, PROT_READ, MAP_SHARED, file.fd, 0);
        if (base == MAP_FAILED) return std::unexpected(os_error("cannot map file"));
        mapping->base = base;
    }
    ByteSpan bytes(static_cast<const std::uint8_t*>(mapping->base), mapping->length);
    return Realm::from_bytes(std::move(mapping), bytes);
}

FileResult<Realm> open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    ByteSpan view(bytes->data(), bytes->size());
    return Realm::from_bytes(std::move(bytes), view);
}

} // namespace realm

std::string NodeHeader::debug() const {
    return fmt::format("NodeHeader {{ is_inner_btree: {}, has_refs: {}, context_flag: {}, width: {}, size: {} }}",
                       is_inner_btree(), has_refs(), context_flag(), width(), size);
}

std::string RealmNode::debug() const {
    return fmt::format("RealmNode {{ ref_: {}, header: {}, payload: <{} byte{}> }}", ref_.text(), header.debug(),
                       payload, payload == 1 ? "" : "s");
}

} // namespace dornlet
