#pragma once
// The opened file: a read-only view of all its bytes, its 24-byte header, references into it
// and the nodes they lead to. Every byte the reader looks at is reached through Realm::slice.

#include "dornlet/error.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dornlet {

using ByteSpan = std::span<const std::uint8_t>;

// A byte offset at which a node begins; 0 is the null reference.
struct RealmRef {
    std::uint64_t value = 0;
    // From a stored integer: it must be a multiple of 8.
    static FileResult<RealmRef> make(std::uint64_t stored) {
        if (stored % 8 != 0) [[unlikely]] return invalid("RealmRef must be a multiple of 8");
        return RealmRef{stored};
    }
    std::string text() const;  // "0x1F8"
    friend bool operator==(RealmRef, RealmRef) = default;
};

struct Header {
    std::array<std::uint64_t, 2> top_ref{};
    std::array<std::uint8_t, 4> magic{};
    std::array<std::uint8_t, 2> fmt_ver{};
    std::uint8_t reserved = 0;
    std::uint8_t flags = 0;

    std::uint64_t current_top_ref() const { return top_ref[flags & 1]; }
    std::string debug() const;
};

class Realm {
public:
    // Takes a read-only view of `bytes`, kept alive by `owner`, and checks its header.
    static FileResult<Realm> from_bytes(std::shared_ptr<const void> owner, ByteSpan bytes);

    const Header& header() const { return header_; }
    std::uint64_t size() const { return bytes_.size(); }
    // The one bounds check: [offset, offset + length) must lie inside the file. Defined here,
    // as the node reads below: every cell a reader decodes goes through a few of them.
    FileResult<ByteSpan> slice(std::uint64_t offset, std::uint64_t length) const {
        const std::uint64_t size = bytes_.size();
        if (offset > size || length > size - offset) [[unlikely]] return outside(offset);
        return bytes_.subspan(offset, length);
    }
    std::string debug() const { return "Realm { hdr: " + header_.debug() + " }"; }

    Realm(Realm&&) = default;
    Realm& operator=(Realm&&) = default;
    Realm(const Realm&) = delete;
    Realm& operator=(const Realm&) = delete;

private:
    Realm() = default;
    static std::unexpected<RealmFileError> outside(std::uint64_t offset);
    std::shared_ptr<const void> owner_;
    ByteSpan bytes_;
    Header header_;
};

using SharedRealm = std::shared_ptr<const Realm>;

namespace realm {
// Maps the file read-only; other processes may keep it open and write it.
FileResult<Realm> open(const std::filesystem::path& path);
// The same checks over a buffer in memory (tests, fuzzing).
FileResult<Realm> open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
} // namespace realm

struct NodeHeader {
    std::uint32_t size = 0;
    std::uint8_t flags = 0;

    static FileResult<NodeHeader> parse(const Realm& realm, RealmRef ref) {
        auto bytes = realm.slice(ref.value, 8);
        if (!bytes) [[unlikely]] return std::unexpected(std::move(bytes.error()));
        const ByteSpan b = *bytes;
        if (b[0] != 'A' || b[1] != 'A' || b[2] != 'A' || b[3] != 'A') [[unlikely]] return invalid("invalid checksum");
        return NodeHeader{std::uint32_t{b[5]} << 16 | std::uint32_t{b[6]} << 8 | b[7], b[4]};
    }
    bool is_inner_btree() const { return flags & 0x80; }
    bool has_refs() const { return flags & 0x40; }
    bool context_flag() const { return flags & 0x20; }
    unsigned width_scheme() const { return (flags >> 3) & 3; }
    unsigned width() const { return (1u << (flags & 7)) >> 1; }
    // The payload length its width scheme gives; scheme 3 is invalid.
    FileResult<std::uint32_t> payload_length() const {
        switch (width_scheme()) {
        case 0: return (size * width() + 7) / 8;
        case 1: return size * width();
        case 2: return size;
        default: return invalid("invalid width scheme");
        }
    }
    std::string debug() const;
};

struct RealmNode {
    SharedRealm realm;
    RealmRef ref_;
    NodeHeader header;
    std::uint32_t payload = 0;

    static FileResult<RealmNode> from_ref(SharedRealm realm, RealmRef ref) {
        auto header = NodeHeader::parse(*realm, ref);
        if (!header) [[unlikely]] return std::unexpected(std::move(header.error()));
        auto length = header->payload_length();
        if (!length) [[unlikely]] return std::unexpected(std::move(length.error()));
        if (auto payload = realm->slice(ref.value + 8, *length); !payload) [[unlikely]]
            return std::unexpected(std::move(payload.error()));
        return RealmNode{std::move(realm), ref, *header, *length};
    }
    // Cannot fail once from_ref has checked the range.
    ByteSpan payload_bytes() const { return *realm->slice(ref_.value + 8, payload); }
    std::string debug() const;
};

} // namespace dornlet
