#pragma once
// One connection to the Wayland compositor named by WAYLAND_DISPLAY: its globals and a record
// per output (name and logical rectangle from xdg-output, refresh from the current mode), kept
// current as outputs come and go. Everything runs on the thread that dispatches the connection;
// the window layer's loop does that, and the desktop layer's readings ride on the same events.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_output;
struct wl_interface;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_layer_shell_v1;

namespace lumo::wayland {

inline constexpr std::string_view no_compositor_text = "没有可用的 Wayland 合成器(WAYLAND_DISPLAY 未设置或无法连接)";

struct Output {
    std::uint32_t global = 0;  // the registry's name for it: never given to another output
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name;  // the compositor's name of the output ("DP-1", "HEADLESS-1")
    std::int32_t x = 0;  // the logical rectangle, in the compositor's global space
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t refresh_mhz = 0;  // of the current mode; 0 when unknown
    bool described = false;  // a whole description (wl_output.done) came
};

struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
};

class Connection {
public:
    // Connects to `display_name` (none: WAYLAND_DISPLAY) and reads the globals and every
    // output's description. Fails with `no_compositor_text` when no compositor answers.
    static Result<std::unique_ptr<Connection>> open(const char* display_name = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return display_; }
    int fd() const;
    wl_compositor* compositor() const { return compositor_; }
    // None when the compositor offers no layer shell (GNOME's, for one).
    zwlr_layer_shell_v1* layer_shell() const { return layer_shell_; }
    bool has_xdg_output() const { return xdg_manager_ != nullptr; }

    // The global offering `interface`, if the compositor has one.
    std::optional<Global> global(std::string_view interface) const;
    // Binds the global offering the interface at the lower of its version and `version`; null
    // when there is none.
    void* bind(const wl_interface& interface, std::uint32_t version) const;

    // Described outputs in the order the compositor announced them.
    std::vector<const Output*> outputs() const;
    // The output at the point of the global space; else the first; null without outputs.
    const Output* output_at(std::int32_t x, std::int32_t y) const;
    const Output* find(const wl_output* output) const;
    const Output* find_global(std::uint32_t global) const;

    // Handles every event already read, without blocking. False once the connection has failed.
    bool dispatch_pending();
    // Sends what is queued and waits for the compositor's answer to all of it.
    Result<void> roundtrip();
    // The failure of a broken connection: the system's error text, or the protocol error's.
    std::string error_text() const;

    // Listener plumbing (the C callbacks reach the object through these).
    void on_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void on_global_remove(std::uint32_t name);
    void describe(Output& output);

private:
    explicit Connection(wl_display* display);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    zwlr_layer_shell_v1* layer_shell_ = nullptr;
    zxdg_output_manager_v1* xdg_manager_ = nullptr;
    std::vector<Global> globals_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

} // namespace lumo::wayland
