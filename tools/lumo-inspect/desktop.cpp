// lumo-inspect desktop [--rect X,Y,W,H]: the X desktop as the wallpaper sees it: the window
// manager, monitors, work area, each managed window and whether it counts as covering, the
// screen saver and DPMS, whether a wallpaper window may go up, where it goes among the icon
// desktops over the rectangle, and whether that rectangle is covered (default: the whole screen).

#include "platform/desktop/desktop_rules.hpp"
#include "platform/desktop/x_desktop.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <fmt/format.h>

#include <charconv>

namespace {

using inspect::Json;
using lumo::desktop::Rect;

// Declared ahead because the registration below needs its address before the definition.
int run_desktop(inspect::Args args);

const inspect::Registration desktop_registration("desktop", "[--rect X,Y,W,H]", run_desktop);

// Reads four decimal integers separated by single commas: "-1920,0,1920,1080" gives x -1920, y 0,
// width 1920, height 1080. from_chars accepts a minus sign but no plus sign or leading space, and
// a number beyond 32 bits is an error, so each of these yields nullopt.
std::optional<Rect> parse_rect(std::string_view text) {
    std::int32_t v[4] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        auto [next, ec] = std::from_chars(p, end, v[i]);
        if (ec != std::errc()) return std::nullopt;
        p = next;
        // A comma is required after the first three numbers only; testing p == end first keeps *p
        // inside the text, since a string_view need not be terminated.
        if (i < 3) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
    }
    // Text left after the fourth number is refused too, so "0,0,10,10px" fails. X and Y may be
    // negative, but an empty or negative extent may not pass.
    if (p != end || v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return Rect{v[0], v[1], v[2], v[3]};
}

Json rect_json(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }

// An absent value is printed as null, so its key stays in the output and a reader can tell
// "unknown" from false or 0.
template <class T>
Json optional_json(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

std::string window_hex(unsigned long id) { return fmt::format("0x{:x}", id); }

int run_desktop(inspect::Args args) {
    std::optional<Rect> rect;
    if (args.size() == 2 && args[0] == "--rect") {
        rect = parse_rect(args[1]);
        if (!rect) return inspect::fail("--rect wants X,Y,W,H with a positive width and height");
    } else if (!args.empty()) {
        // Anything but no arguments or exactly "--rect" with one value ends here, and the usage
        // text comes from this command's own registration.
        for (const auto& c : inspect::commands())
            if (c.name == "desktop") return inspect::usage(c);
    }
    auto desktop = lumo::desktop::XDesktop::open();
    if (!desktop) return inspect::fail(desktop.error().message());
    // One snapshot serves the whole report, so the lists and verdicts below describe the same
    // moment.
    const auto s = (*desktop)->read(0);
    // Without --rect the root window's rectangle is used, and the visible areas, the place and the
    // covered verdict all refer to it.
    const Rect area = rect.value_or(s.root);

    Json monitors = Json::array();
    for (const auto& m : s.monitors) {
        monitors.push_back(Json{{"device", m.device}, {"x", m.x}, {"y", m.y}, {"width", m.width},
                                {"height", m.height}, {"primary", m.primary}});
    }
    Json desktops = Json::array();
    // Desktop windows are picked out of the stacking list and keep its order; those that could not
    // be read are left out here, though the clients list below still shows them.
    for (const auto& c : s.stacking) {
        if (c.readable && c.desktop_type) {
            desktops.push_back(Json{{"id", window_hex(c.id)},
                                    {"pid", optional_json(c.pid)},
                                    {"class", c.wm_class},
                                    {"argb", c.argb},
                                    {"frame", rect_json(c.frame())}});
        }
    }
    Json clients = Json::array();
    for (const auto& c : s.stacking) {
        Json states = Json::array();
        if (c.hidden) states.push_back("hidden");
        if (c.fullscreen) states.push_back("fullscreen");
        if (c.maximized_vert) states.push_back("maximized_vert");
        if (c.maximized_horz) states.push_back("maximized_horz");
        // An empty reason means the window counts as covering; "counted" and "why_not" are both
        // derived from it, so they cannot disagree.
        const auto reason = lumo::desktop::not_counted_reason(s, c);
        // The desktop type wins when a window carries both flags; "normal" stands for everything
        // that is neither desktop nor dock.
        Json type = c.desktop_type ? Json("desktop") : c.dock_type ? Json("dock") : Json("normal");
        clients.push_back(Json{{"id", window_hex(c.id)},
                               {"class", c.wm_class},
                               {"type", type},
                               {"viewable", c.viewable},
                               {"frame", rect_json(c.frame())},
                               {"workspace", optional_json(c.workspace)},
                               {"states", states},
                               {"counted", !reason.has_value()},
                               {"why_not", reason ? Json(std::string(*reason)) : Json(nullptr)}});
    }
    Json areas = Json::array();
    for (const auto& a : lumo::desktop::visible_areas(s, area)) areas.push_back(rect_json(a));
    const auto refusal = lumo::desktop::attach_refusal(s);
    const auto place = lumo::desktop::wallpaper_place(s, area);
    // Indexed by the numeric value of place.icons, so the order must follow that enum, and a new
    // enumerator needs a name here or the lookup would run past the array.
    constexpr const char* layers[] = {"none", "transparent", "opaque"};
    return inspect::print(Json{
        {"window_manager", optional_json(s.wm_name)},
        {"supports_desktop_type", s.supports_desktop_type},
        {"supports_stacking", s.supports_stacking},
        {"root", rect_json(s.root)},
        {"monitors", monitors},
        {"workspace", optional_json(s.current_workspace)},
        {"work_area", rect_json(s.workarea())},
        {"desktop_windows", desktops},
        {"compositing", s.compositing},
        {"clients", clients},
        {"override_redirect", [&] {
             // Built by a lambda called on the spot, so the list can sit inside the initializer in
             // its printed position.
             Json list = Json::array();
             for (const auto& r : s.override_redirect) list.push_back(rect_json(r));
             return list;
         }()},
        {"screen_saver_on", s.saver_on},
        {"dpms_on", optional_json(s.dpms_on)},
        {"rect", rect_json(area)},
        {"visible_areas", areas},
        {"attach", refusal ? Json(*refusal) : Json("ok")},
        {"place", Json{{"icons", layers[static_cast<int>(place.icons)]},
                       {"sibling", place.sibling != 0 ? Json(window_hex(place.sibling)) : Json(nullptr)},
                       {"text", lumo::desktop::place_text(place)}}},
        {"covered", lumo::desktop::desktop_covered(s, area)},
    });
}

} // namespace
