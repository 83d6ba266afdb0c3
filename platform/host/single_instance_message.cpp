#include "platform/host/single_instance_message.hpp"

#include <fmt/format.h>

#include <optional>

namespace lumo::host {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

std::uint32_t get_u32(std::string_view bytes) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::uint32_t> u32() {
        if (rest_.size() < 4) return std::nullopt;
        const std::uint32_t v = get_u32(rest_);
        rest_.remove_prefix(4);
        return v;
    }
    std::optional<std::string> text() {
        const auto size = u32();
        if (!size || *size > rest_.size()) return std::nullopt;
        std::string out(rest_.substr(0, *size));
        rest_.remove_prefix(*size);
        return out;
    }
    std::size_t left() const { return rest_.size(); }

private:
    std::string_view rest_;
};

} // namespace

Result<std::string> encode_second_start(const SecondStart& start) {
    std::size_t size = 4 + 4 + start.cwd.size();
    for (const auto& arg : start.args) size += 4 + arg.size();
    if (size > second_start_max_payload) {
        return fail(fmt::format("启动参数太长, 无法交给已在运行的 Lumo ({} 字节, 上限 {})", size, second_start_max_payload));
    }
    std::string out;
    out.reserve(second_start_header_size + size);
    put_u32(out, static_cast<std::uint32_t>(size));
    put_u32(out, static_cast<std::uint32_t>(start.args.size()));
    for (const auto& arg : start.args) {
        put_u32(out, static_cast<std::uint32_t>(arg.size()));
        out += arg;
    }
    put_u32(out, static_cast<std::uint32_t>(start.cwd.size()));
    out += start.cwd;
    return out;
}

Result<std::size_t> second_start_payload_size(std::string_view header) {
    if (header.size() != second_start_header_size) return fail("消息头不完整");
    const std::uint32_t size = get_u32(header);
    if (size > second_start_max_payload) return fail(fmt::format("消息过长: {} 字节", size));
    return size;
}

Result<SecondStart> decode_second_start(std::string_view payload) {
    Reader reader(payload);
    const auto count = reader.u32();
    if (!count) return fail("消息不完整");
    // Each argument takes at least its four-byte length.
    if (*count > reader.left() / 4) return fail(fmt::format("参数个数不可信: {}", *count));
    SecondStart out;
    out.args.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto arg = reader.text();
        if (!arg) return fail(fmt::format("第 {} 个参数不完整", i + 1));
        out.args.push_back(std::move(*arg));
    }
    auto cwd = reader.text();
    if (!cwd) return fail("工作文件夹不完整");
    out.cwd = std::move(*cwd);
    if (reader.left() != 0) return fail(fmt::format("消息末尾多出 {} 字节", reader.left()));
    return out;
}

} // namespace lumo::host
