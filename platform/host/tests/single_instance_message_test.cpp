/*
 * Pins down the message a second start sends: a header holding the payload's size, then a payload
 * made of the argument count, each argument with its length, and the folder with its length.
 * Frames are encoded, split at second_start_header_size and decoded again, the size limit is
 * probed from both ends, and hand-built payloads whose counts and lengths disagree with their
 * bytes must be refused.
 */
#include "platform/host/single_instance_message.hpp"
#include "platform/host/tests/frame_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumo::host {
namespace {

using testing::u32;

TEST(HostSecondStartMessage, RoundTripsArgumentsAndFolderByteForByte) {
    // The explicit length 10 keeps the bytes after the embedded NUL; built from the bare literal,
    // the string would end at "nul".
    const std::vector<SecondStart> cases{
        {{}, ""},
        {{"--hidden"}, "/home/user"},
        {{"", "带空格 的参数", std::string("nul\0inside", 10), "\xff\xfe not utf-8"}, "/tmp/文件夹"},
    };
    for (const auto& start : cases) {
        auto frame = encode_second_start(start);
        ASSERT_TRUE(frame) << frame.error().message();
        auto size = second_start_payload_size(std::string_view(*frame).substr(0, second_start_header_size));
        ASSERT_TRUE(size) << size.error().message();
        EXPECT_EQ(*size, frame->size() - second_start_header_size);
        auto back = decode_second_start(std::string_view(*frame).substr(second_start_header_size));
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, start);
    }
}

TEST(HostSecondStartMessage, PayloadIsLimitedTo64KiBOnBothSides) {
    // count + one argument's length + the folder's length leave 64 KiB − 12 bytes for the text.
    const std::size_t fits = second_start_max_payload - 12;
    // The count, two lengths and the text come to 4 + 4 + 65524 + 4 = 65536 bytes, exactly the
    // limit; the next line's extra byte makes 65537.
    EXPECT_TRUE(encode_second_start({{std::string(fits, 'a')}, ""}));
    EXPECT_FALSE(encode_second_start({{std::string(fits + 1, 'a')}, ""}));
    EXPECT_FALSE(encode_second_start({{}, std::string(second_start_max_payload, '/')}));

    EXPECT_EQ(second_start_payload_size(u32(65536)).value_or(0), 65536u);
    EXPECT_FALSE(second_start_payload_size(u32(65537)));
    EXPECT_FALSE(second_start_payload_size(u32(1u << 20)));
    EXPECT_FALSE(second_start_payload_size(u32(0xffffffffu)));
    // Read as a number in either byte order, these four letters are far above 65536; "abc" below
    // is one byte short of a header.
    EXPECT_FALSE(second_start_payload_size("GET "));
    EXPECT_FALSE(second_start_payload_size("abc"));
}

TEST(HostSecondStartMessage, RefusesPayloadsThatDoNotAddUp) {
    const std::string folder = u32(4) + "/tmp";
    // Each row breaks one rule. With two arguments counted and one given, the folder field is
    // taken for the second argument and no folder remains; a length of 1000 has only 11 bytes
    // behind it.
    const struct {
        const char* name;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"short count", std::string("\0\0", 2)},
        {"no folder", u32(0)},
        {"one argument missing", u32(2) + u32(1) + "a" + folder},
        {"count past the bytes left", u32(0xffffffffu) + folder},
        {"argument longer than the rest", u32(1) + u32(1000) + "abc" + folder},
        {"folder longer than the rest", u32(0) + u32(5) + "/tmp"},
        {"trailing byte", u32(0) + folder + "x"},
    };
    for (const auto& c : cases) EXPECT_FALSE(decode_second_start(c.payload)) << c.name;
    // The same folder field with a count of zero is accepted, so the refusals above are not caused
    // by the field itself.
    EXPECT_TRUE(decode_second_start(u32(0) + folder));
}

} // namespace
} // namespace lumo::host
