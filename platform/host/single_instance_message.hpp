#pragma once
// What a second start of the application hands to the first: its arguments and its working
// folder, as one length-prefixed frame on the instance socket. Every count in a frame is checked
// against the bytes that remain, so a frame from anyone cannot make the reader allocate or read
// past what it holds.
//
// Frame: u32 payload length, then the payload: u32 argument count, each argument as u32 length
// and bytes, then the folder as u32 length and bytes. Numbers big-endian.

#include "platform/sys/error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::host {

struct SecondStart {
    std::vector<std::string> args;
    std::string cwd;

    friend bool operator==(const SecondStart&, const SecondStart&) = default;
};

inline constexpr std::size_t second_start_max_payload = 64 * 1024;
inline constexpr std::size_t second_start_header_size = 4;

// The whole frame, header included; an error when the payload would pass the limit.
Result<std::string> encode_second_start(const SecondStart& start);
// The payload length a header announces; an error past the limit (nothing is read after it).
Result<std::size_t> second_start_payload_size(std::string_view header);
// The payload (without its header) read back; anything short, long or inconsistent is an error.
Result<SecondStart> decode_second_start(std::string_view payload);

} // namespace lumo::host
