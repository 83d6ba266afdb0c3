#pragma once
// TrackRef: how the page learns of a track (the payload of "wall://track").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::ctl {

inline constexpr std::string_view track_host_event = "wall://track";

struct TrackRef {
    std::string set_id;
    std::optional<std::string> sha2;
    std::uint64_t qid = 0;
    std::uint32_t mods = 0;
    std::string title;
    std::string artist;
    double length_ms = 0.0;

    bool operator==(const TrackRef&) const = default;
};

// {"setId":…,"sha2":…,"qid":…,"mods":…,"title":…,"artist":…,"lengthMs":…}, compact.
std::string to_json(const TrackRef& track);

} // namespace lumo::ctl
