#include "dornlet/realm.hpp"
#include "dornlet/utils.hpp"
#include "dornlet/tests/realm_builder.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace dornlet {
namespace {

using testing::RealmBuilder;

std::vector<std::uint8_t> header_bytes(std::uint8_t v0, std::uint8_t v1, std::uint8_t flags, const char* magic = "T-DB") {
    std::vector<std::uint8_t> bytes(24, 0);
    std::memcpy(bytes.data() + 16, magic, 4);
    bytes[20] = v0;
    bytes[21] = v1;
    bytes[23] = flags;
    return bytes;
}

FileResult<Realm> open_vec(std::vector<std::uint8_t> bytes) {
    return realm::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

TEST(RealmOpen, HeaderChecksInOrder) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        RealmFileError::Kind kind;
        std::string reason;  // empty: checked by kind only
    };
    const std::vector<Case> cases = {
        {{}, RealmFileError::Kind::InvalidRealmFile, ""},
        {std::vector<std::uint8_t>(23, 0), RealmFileError::Kind::InvalidRealmFile, ""},
        {header_bytes(24, 24, 0, "T-DC"), RealmFileError::Kind::InvalidRealmFile, "not a Realm file (magic mismatch)"},
        // Encryption is reported before a bad version.
        {header_bytes(7, 7, 0x80), RealmFileError::Kind::Unsupported, "Encrypted Realm files are not supported"},
        {header_bytes(24, 9, 0), RealmFileError::Kind::Unsupported,
         "Unsupported Realm format version (24.9, supported: 9.9 and 24.24)"},
        {header_bytes(22, 22, 0), RealmFileError::Kind::Unsupported,
         "Unsupported Realm format version (22.22, supported: 9.9 and 24.24)"},
    };
    for (const auto& c : cases) {
        auto r = open_vec(c.bytes);
        ASSERT_FALSE(r) << c.bytes.size();
        EXPECT_EQ(r.error().kind, c.kind);
        if (!c.reason.empty()) {
            EXPECT_EQ(r.error().reason, c.reason);
        }
    }
    EXPECT_EQ(open_vec(header_bytes(22, 22, 0)).error().display(),
              "Unsupported Realm feature: Unsupported Realm format version (22.22, supported: 9.9 and 24.24)");
    EXPECT_TRUE(open_vec(header_bytes(24, 24, 0)));
    EXPECT_TRUE(open_vec(header_bytes(9, 9, 0)));
}

TEST(RealmOpen, CurrentTopRefFollowsFlagBit0) {
    auto bytes = header_bytes(24, 24, 0);
    bytes[0] = 8;
    bytes[8] = 16;
    for (auto [flags, expected] : {std::pair{0x00, 8}, {0x01, 16}, {0x7e, 8}}) {
        bytes[23] = std::uint8_t(flags);
        auto r = open_vec(bytes);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->header().current_top_ref(), std::uint64_t(expected));
    }
}

TEST(RealmOpen, RealFiles) {
    auto old = lumo::testing::fixture("6Kryptic-REALM/client.realm");
    LUMO_REQUIRE_FIXTURE(old);
    for (const auto& entry : std::filesystem::directory_iterator(old.parent_path())) {
        auto r = realm::open(entry.path());
        ASSERT_FALSE(r) << entry.path();
        EXPECT_EQ(r.error().reason, "Unsupported Realm format version (22.22, supported: 9.9 and 24.24)");
    }
    auto missing = realm::open("/nonexistent/client.realm");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, RealmFileError::Kind::Io);
    EXPECT_TRUE(missing.error().display().starts_with("I/O error: "));
}

TEST(RealmSlice, BoundsWithoutOverflow) {
    auto r = open_vec(header_bytes(24, 24, 0));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->slice(0, 24));
    EXPECT_TRUE(r->slice(24, 0));
    EXPECT_EQ(r->slice(16, 9).error().reason, "offset 0x10 outside file");
    EXPECT_EQ(r->slice(504, 8).error().reason, "offset 0x1F8 outside file");
    EXPECT_FALSE(r->slice(8, ~std::uint64_t{0}));
    EXPECT_FALSE(r->slice(~std::uint64_t{0}, 2));
}

TEST(NodeHeader, WidthSchemesAndFlags) {
    struct Case {
        std::uint8_t flags;
        std::uint32_t size;
        unsigned width, scheme;
        std::uint32_t payload;
    };
    const Case cases[] = {
        {0x07, 0x010203, 64, 0, 528408}, {0x0B, 3, 4, 1, 12}, {0x10, 5, 0, 2, 5}, {0x00, 9, 0, 0, 0},
    };
    for (const auto& c : cases) {
        NodeHeader h{c.size, c.flags};
        EXPECT_EQ(h.width(), c.width);
        EXPECT_EQ(h.width_scheme(), c.scheme);
        EXPECT_EQ(*h.payload_length(), c.payload);
    }
    EXPECT_EQ((NodeHeader{1, 0x18}.payload_length().error().reason), "invalid width scheme");
    const NodeHeader all{0, 0xE3};
    EXPECT_TRUE(all.is_inner_btree() && all.has_refs() && all.context_flag());
    EXPECT_EQ(all.width(), 4u);
}

TEST(RealmNode, ParsesAndBoundsChecks) {
    RealmBuilder b;
    const std::uint8_t payload[] = {1, 2, 3};
    const auto ref = b.node(0x10, 3, payload);
    auto bytes = b.finish(0);
    {
        auto realm = testing::shared(bytes);
        auto node = RealmNode::from_ref(realm, RealmRef{ref});
        ASSERT_TRUE(node);
        EXPECT_EQ(node->header.size, 3u);
        EXPECT_EQ(node->payload_bytes().size(), 3u);
        EXPECT_EQ(node->payload_bytes()[2], 3);
        // The file header's own bytes are no node.
        EXPECT_EQ(RealmNode::from_ref(realm, RealmRef{0}).error().reason, "invalid checksum");
    }
    // A node at the very end whose payload is missing names ref + 8; a cut header names the ref.
    auto cut = bytes;
    cut.resize(ref + 8);
    EXPECT_EQ(RealmNode::from_ref(testing::shared(cut), RealmRef{ref}).error().reason,
              "offset " + utils::ref_text(ref + 8) + " outside file");
    cut.resize(ref + 4);
    EXPECT_EQ(RealmNode::from_ref(testing::shared(cut), RealmRef{ref}).error().reason,
              "offset " + utils::ref_text(ref) + " outside file");
    auto bad = bytes;
    bad[ref + 3] = 'B';
    EXPECT_EQ(RealmNode::from_ref(testing::shared(bad), RealmRef{ref}).error().reason, "invalid checksum");
}

TEST(RealmRef, MultipleOfEightAndText) {
    EXPECT_TRUE(RealmRef::make(24));
    EXPECT_EQ(RealmRef::make(6).error().reason, "RealmRef must be a multiple of 8");
    EXPECT_EQ(RealmRef{504}.text(), "0x1F8");
    EXPECT_EQ(RealmRef{0}.text(), "0x0");
}

TEST(StringFromBlob, TrailingZeroConvention) {
    auto text = [](std::vector<std::uint8_t> blob) -> FileResult<std::string> {
        DORNLET_TRY(auto s, utils::string_from_blob(blob));
        return std::string(s.begin(), s.end());
    };
    EXPECT_EQ(*text({0}), "");
    EXPECT_EQ(*text({'a', 'b', 'c', 0}), "abc");
    EXPECT_EQ(*text({'a', 0, 'b', 0}), std::string("a\0b", 3));
    EXPECT_EQ(text({}).error().reason, "string cannot be empty (should have a trailing \\0");
    EXPECT_EQ(text({'a', 'b'}).error().reason, "string must end with a \\0 byte");
}

TEST(Utf8Lossy, ReplacesInvalidSequences) {
    auto lossy = [](std::string s) {
        return utils::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    };
    EXPECT_EQ(lossy("\xFF" "a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(lossy("h\xC3\xA9"), "h\xC3\xA9");
    EXPECT_EQ(lossy("\xE2\x82"), "\xEF\xBF\xBD");  // a cut sequence is one replacement
    EXPECT_EQ(lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogates are refused
}

} // namespace
} // namespace dornlet
