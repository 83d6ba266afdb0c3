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
    static FileResult<RealmRef> make(std::uint64_t stored);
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
    // The one bounds check: [offset, offset + length) must lie inside the file.
    FileResult<ByteSpan> slice(std::uint64_t offset, std::uint64_t length) const;
    std::string debug() const { return "Realm { hdr: " + header_.debug() + " }"; }

    Realm(Realm&&) = default;
    Realm& operator=(Realm&&) = default;
    Realm(const Realm&) = delete;
    Realm& operator=(const Realm&) = delete;

private:
    Realm() = default;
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

    static FileResult<NodeHeader> parse(const Realm& realm, RealmRef ref);
    bool is_inner_btree() const { return flags & 0x80; }
    bool has_refs() const { return flags & 0x40; }
    bool context_flag() const { return flags & 0x20; }
    unsigned width_scheme() const { return (flags >> 3) & 3; }
    unsigned width() const { return (1u << (flags & 7)) >> 1; }
    // The payload length its width scheme gives; scheme 3 is invalid.
    FileResult<std::uint32_t> payload_length() const;
    std::string debug() const;
};

struct RealmNode {
    SharedRealm realm;
    RealmRef ref_;
    NodeHeader header;
    std::uint32_t payload = 0;

    static FileResult<RealmNode> from_ref(SharedRealm realm, RealmRef ref);
    // Cannot fail once from_ref has checked the range.
    ByteSpan payload_bytes() const;
    std::string debug() const;
};

} // namespace dornlet
