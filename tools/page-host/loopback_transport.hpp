#pragma once
// The script the page host puts before main.js: the `lumoLoopback` transport that main.js's bridge
// uses where WebKit's handler is absent. Calls go as `POST invoke`, host events come over the
// `events` stream; both addresses are relative, so they keep the page's token.

#include <string_view>

namespace lumo::page_host {

extern const std::string_view loopback_transport_js;

} // namespace lumo::page_host
