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

FileResult<RealmRef> RealmRef::make(std::uint64_t stored) {
    if (stored % 8 != 0) return invalid("RealmRef must be a multiple of 8");
    return RealmRef{stored};
}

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

FileResult<ByteSpan> Realm::slice(std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t size = bytes_.size();
    if (offset > size || length > size - offset) return invalid(fmt::format("offset {} outside file", utils::ref_text(offset)));
    return bytes_.subspan(offset, length);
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

FileResult<NodeHeader> NodeHeader::parse(const Realm& realm, RealmRef ref) {
    DORNLET_TRY(auto bytes, realm.slice(ref.value, 8));
    if (bytes[0] != 'A' || bytes[1] != 'A' || bytes[2] != 'A' || bytes[3] != 'A') return invalid("invalid checksum");
    NodeHeader h;
    h.flags = bytes[4];
    h.size = std::uint32_t{bytes[5]} << 16 | std::uint32_t{bytes[6]} << 8 | bytes[7];
    return h;
}

FileResult<std::uint32_t> NodeHeader::payload_length() const {
    switch (width_scheme()) {
    case 0: return (size * width() + 7) / 8;
    case 1: return size * width();
    case 2: return size;
    default: return invalid("invalid width scheme");
    }
}

std::string NodeHeader::debug() const {
    return fmt::format("NodeHeader {{ is_inner_btree: {}, has_refs: {}, context_flag: {}, width: {}, size: {} }}",
                       is_inner_btree(), has_refs(), context_flag(), width(), size);
}

FileResult<RealmNode> RealmNode::from_ref(SharedRealm realm, RealmRef ref) {
    DORNLET_TRY(auto header, NodeHeader::parse(*realm, ref));
    DORNLET_TRY(auto length, header.payload_length());
    DORNLET_CHECK(realm->slice(ref.value + 8, length));
    return RealmNode{std::move(realm), ref, header, length};
}

ByteSpan RealmNode::payload_bytes() const { return *realm->slice(ref_.value + 8, payload); }

std::string RealmNode::debug() const {
    return fmt::format("RealmNode {{ ref_: {}, header: {}, payload: <{} byte{}> }}", ref_.text(), header.debug(),
                       payload, payload == 1 ? "" : "s");
}

} // namespace dornlet
