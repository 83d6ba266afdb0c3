#pragma once
// The toplevel windows of a Wayland compositor as its foreign-toplevel protocol reports them:
// on which outputs each one is, and whether it is maximized, minimized or fullscreen. The
// readings ride on the connection's own dispatch; the rule over them is pure.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace lumo::wayland {
class Connection;
}

namespace lumo::desktop {

struct Toplevel {
    std::vector<std::uint32_t> outputs;  // the outputs' registry names
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    std::string app_id;
    std::string title;
    bool operator==(const Toplevel&) const = default;
};

// Covered when a toplevel on the output is fullscreen or maximized and not minimized.
bool output_covered(std::span<const Toplevel> toplevels, std::uint32_t output);

class WaylandToplevels {
public:
    // Null when the compositor offers no foreign-toplevel protocol.
    static std::unique_ptr<WaylandToplevels> watch(wayland::Connection& connection);
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    // Each toplevel as its last whole batch of changes left it.
    std::vector<Toplevel> current() const;

    // Listener plumbing.
    struct Handle;
    void on_toplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void on_closed(Handle& handle);
    void on_finished();
    wayland::Connection& connection() { return connection_; }

private:
    WaylandToplevels(wayland::Connection& connection, zwlr_foreign_toplevel_manager_v1* manager);

    wayland::Connection& connection_;
    zwlr_foreign_toplevel_manager_v1* manager_;
    std::vector<std::unique_ptr<Handle>> handles_;
};

} // namespace lumo::desktop
