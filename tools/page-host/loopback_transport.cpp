#include "tools/page-host/loopback_transport.hpp"

namespace lumo::page_host {

const std::string_view loopback_transport_js = R"js(// The loopback host's transport for the bridge below.
(() => {
  const events = new EventSource("events");
  // Calls wait until the stream is open, so a listener registered by a call hears every event
  // sent after it.
  const opened = new Promise((resolve) => {
    events.addEventListener("open", resolve, { once: true });
    events.addEventListener("error", resolve, { once: true });
  });
  events.addEventListener("host", (e) => {
    const m = JSON.parse(e.data);
    if (window.lumoHost) window.lumoHost.__event(m.name, JSON.stringify(m.payload));
  });
  window.lumoLoopback = (text) =>
    opened
      .then(() => fetch("invoke", { method: "POST", headers: { "Content-Type": "application/json" }, body: text }))
      .then((r) => (r.ok ? r.text() : Promise.reject("HTTP " + r.status)));
})();
)js";

} // namespace lumo::page_host
