#pragma once
// The JSON text of path-cache.json. The reader accepts more than the writer writes (missing
// members, unknown members, array forms, repeated set keys); every map it gives back, written
// and read again, gives the same map.

#include "platform/sys/error.hpp"
#include "src/path_cache/cached_set.hpp"

#include <string>
#include <string_view>

namespace lumo::path_cache {

Result<Map> parse(std::string_view text);

// Compact JSON. A star rating or length that is not finite is written as 0 (a null would make
// the reader refuse the whole file); text that is not UTF-8 is written with U+FFFD.
std::string serialize(const Map& map);

} // namespace lumo::path_cache
