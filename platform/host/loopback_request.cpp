#include "platform/host/loopback_request.hpp"

#include <array>
#include <string>

namespace lumo::host {
namespace {

std::unexpected<LoopbackRefusal> refuse(int status, std::string reason) {
    return std::unexpected(LoopbackRefusal{status, std::move(reason)});
}

bool is_control_name(std::string_view name) {
    constexpr std::array<std::string_view, 9> controls{"tray",   "tray-click", "tray-host", "close",  "window",
                                                       "dialog", "dialogs",    "hold",      "release"};
    for (auto c : controls)
        if (c == name) return true;
    return false;
}

// "application/json", optionally with parameters ("; charset=utf-8"), in any case.
bool is_json_type(std::string_view type) {
    const auto semicolon = type.find(';');
    std::string_view bare = type.substr(0, semicolon);
    while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.remove_suffix(1);
    constexpr std::string_view json = "application/json";
    if (bare.size() != json.size()) return false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = bare[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != json[i]) return false;
    }
    return true;
}

} // namespace

bool same_token(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

std::expected<LoopbackTarget, LoopbackRefusal> check_loopback_request(const LoopbackRequest& request,
                                                                      std::string_view token, std::uint16_t port,
                                                                      bool (*is_asset)(std::string_view, void*),
                                                                      void* context) {
    if (request.header_bytes > loopback_max_header) return refuse(431, "header block too large");
    // Exactly our address: a page of another site that rebinds a name of its own to 127.0.0.1
    // sends that name, and "localhost" may resolve to an address we do not listen on.
    const std::string own = "127.0.0.1:" + std::to_string(port);
    if (!request.host || *request.host != own) return refuse(403, "Host is not " + own);
    if (request.origin && *request.origin != "http://" + own) return refuse(403, "foreign Origin");

    std::string_view path = request.path;
    if (!path.starts_with('/')) return refuse(403, "no token");
    path.remove_prefix(1);
    const auto slash = path.find('/');
    if (slash == std::string_view::npos || !same_token(path.substr(0, slash), token))
        return refuse(403, "wrong token");
    std::string_view rest = path.substr(slash + 1);
    // Names are plain: no escapes, no queries, no dot segments, so no table lookup can be led
    // elsewhere.
    if (rest.find_first_of("%?#\\") != std::string_view::npos || rest.find("..") != std::string_view::npos ||
        rest.empty())
        return refuse(404, "not found");

    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (rest.starts_with("test/")) {
        const std::string_view name = rest.substr(5);
        if (!is_control_name(name)) return refuse(404, "not found");
        if (!get && !post) return refuse(405, "method not allowed");
        if (post) {
            if (!request.content_type || !is_json_type(*request.content_type)) return refuse(400, "not JSON");
            if (!request.content_length) return refuse(400, "body of unknown length");
            if (*request.content_length > loopback_max_body) return refuse(413, "body too large");
        }
        return LoopbackTarget{LoopbackRoute::test_control, std::string(name)};
    }
    if (rest == "invoke") {
        if (!post) return refuse(405, "method not allowed");
        if (!request.content_type || !is_json_type(*request.content_type)) return refuse(400, "not JSON");
        if (!request.content_length) return refuse(400, "body of unknown length");
        if (*request.content_length > loopback_max_body) return refuse(413, "body too large");
        return LoopbackTarget{LoopbackRoute::invoke, {}};
    }
    if (rest == "events") {
        if (request.method != "GET") return refuse(405, "method not allowed");
        return LoopbackTarget{LoopbackRoute::events, {}};
    }
    if (rest.find('/') != std::string_view::npos || !is_asset(rest, context)) return refuse(404, "not found");
    if (!get) return refuse(405, "method not allowed");
    return LoopbackTarget{LoopbackRoute::asset, std::string(rest)};
}

} // namespace lumo::host
