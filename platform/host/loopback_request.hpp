#pragma once
// The checks every request to the loopback server passes before anything runs: the token, the
// Host and Origin headers (so that neither another site in the browser nor a rebinding name can
// reach the host), the size of the header block, the method, the content type and size. Pure, so
// that each refusal is tested without a socket.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::host {

inline constexpr std::uint64_t loopback_max_body = 16u << 20;
// The page's own requests carry well under 1 KiB of headers; cookies that other servers on
// 127.0.0.1 set (a browser shares them across ports) add at most a few KiB more. 32 KiB leaves
// room for both and stays under libsoup's own cap of 64 KiB, past which it drops the connection
// without an answer: between the two a client is told 431.
inline constexpr std::size_t loopback_max_header = 32u << 10;

struct LoopbackRequest {
    std::string_view method;
    // The request's path as sent, "/<token>/<rest>".
    std::string_view path;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> content_type;
    // None for a body of unknown length (chunked).
    std::optional<std::uint64_t> content_length;
    // The request line and header fields as sent, line ends included.
    std::size_t header_bytes = 0;
};

enum class LoopbackRoute { asset, invoke, events, test_control };

struct LoopbackTarget {
    LoopbackRoute route = LoopbackRoute::asset;
    // The asset's path ("index.html") or the test control's name ("tray-click").
    std::string name;
};

struct LoopbackRefusal {
    int status = 400;
    std::string reason;
};

// Equal texts in a time that depends only on their lengths.
bool same_token(std::string_view a, std::string_view b);

// `is_asset` tells whether the page's asset table holds a path.
template <class IsAsset>
std::expected<LoopbackTarget, LoopbackRefusal> check_loopback_request(const LoopbackRequest& request,
                                                                      std::string_view token, std::uint16_t port,
                                                                      IsAsset is_asset);

std::expected<LoopbackTarget, LoopbackRefusal> check_loopback_request(const LoopbackRequest& request,
                                                                      std::string_view token, std::uint16_t port,
                                                                      bool (*is_asset)(std::string_view, void*),
                                                                      void* context);

template <class IsAsset>
std::expected<LoopbackTarget, LoopbackRefusal> check_loopback_request(const LoopbackRequest& request,
                                                                      std::string_view token, std::uint16_t port,
                                                                      IsAsset is_asset) {
    return check_loopback_request(
        request, token, port,
        [](std::string_view path, void* context) { return (*static_cast<IsAsset*>(context))(path); }, &is_asset);
}

} // namespace lumo::host
