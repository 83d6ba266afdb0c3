#pragma once
// Small helpers shared by the reader's modules: the string convention of stored blobs and the
// renderings of references, bytes and texts in messages.

#include "dornlet/error.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dornlet::utils {

// A stored string blob is the text followed by one zero byte.
FileResult<std::span<const std::uint8_t>> string_from_blob(std::span<const std::uint8_t> blob);
// "0x" and uppercase hexadecimal without leading zeros.
std::string ref_text(std::uint64_t offset);
// Two lowercase hexadecimal digits per byte.
std::string hex_lower(std::span<const std::uint8_t> bytes);
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
// A text as the debug forms show it: in double quotes, with quotes and backslashes escaped.
std::string debug_quoted(std::string_view text);

} // namespace dornlet::utils
