/*
 * Turns the renderer's events into JSON lines and back, using one EventSpec per alternative of
 * Event::Variant. The codec made from EventTraits reads, writes and looks up names by these specs,
 * and the functions at the end are thin wrappers around it. Unlike commands, every event can be
 * written, so serializing has no error to return.
 */
#include "src/protocol/event.hpp"

#include "src/protocol/field_table.hpp"
#include "src/protocol/tagged_union.hpp"

#include <array>

namespace lumo {
namespace {

using E = Event;
using protocol::field;
using protocol::FromLine;
using protocol::Presence;

// Left without a body so that an alternative lacking a specialization cannot be described by
// accident.
template <class S> struct EventSpec;

template <> struct EventSpec<E::Ready> : FromLine {
    static constexpr std::string_view wire = "ready", name = "Ready";
    static constexpr std::array fields{field<&E::Ready::width>("width"), field<&E::Ready::height>("height"),
                                       field<&E::Ready::refresh_hz>("refreshHz")};
};
template <> struct EventSpec<E::DiffList> : FromLine {
    static constexpr std::string_view wire = "diff_list", name = "DiffList";
    static constexpr std::array fields{field<&E::DiffList::path>("path"), field<&E::DiffList::diffs>("diffs")};
};
template <> struct EventSpec<E::Loaded> : FromLine {
    static constexpr std::string_view wire = "loaded", name = "Loaded";
    // `mods` may be missing and then stays 0. Being last, it can also be dropped from the array
    // form, so a new Required entry belongs before it.
    static constexpr std::array fields{
        field<&E::Loaded::path>("path"),
        field<&E::Loaded::diff>("diff"),
        field<&E::Loaded::duration_ms>("durationMs"),
        field<&E::Loaded::widescreen>("widescreen"),
        field<&E::Loaded::has_audio>("hasAudio"),
        field<&E::Loaded::mods>("mods", Presence::Defaulted),
    };
};
template <> struct EventSpec<E::Status> : FromLine {
    static constexpr std::string_view wire = "status", name = "Status";
    // Without `userSpeed` the field keeps 1.0; it does not follow `speed`. The array form gains
    // nothing from Defaulted here, as later entries are Required: four elements pass index 4 but
    // fail at 5, `looping`.
    static constexpr std::array fields{
        field<&E::Status::t_ms>("tMs"),
        field<&E::Status::duration_ms>("durationMs"),
        field<&E::Status::playing>("playing"),
        field<&E::Status::speed>("speed"),
        field<&E::Status::user_speed>("userSpeed", Presence::Defaulted),
        field<&E::Status::looping>("looping"),
        field<&E::Status::fps>("fps"),
    };
};
template <> struct EventSpec<E::Ended> : FromLine {
    static constexpr std::string_view wire = "ended";
};
template <> struct EventSpec<E::Detached> : FromLine {
    static constexpr std::string_view wire = "detached";
};
template <> struct EventSpec<E::Unloaded> : FromLine {
    static constexpr std::string_view wire = "unloaded";
};
template <> struct EventSpec<E::Error> : FromLine {
    static constexpr std::string_view wire = "error", name = "Error";
    static constexpr std::array fields{field<&E::Error::message>("message")};
};
template <> struct EventSpec<E::Exited> : FromLine {
    static constexpr std::string_view wire = "exited";
};

struct EventTraits {
    using Variant = Event::Variant;
    template <class S> using Spec = EventSpec<S>;
    static constexpr std::string_view tag = "event", enum_name = "Event";
};
using EventCodec = protocol::TaggedUnion<EventTraits>;

} // namespace

// Gives the position in Event::Variant, from 0 for Ready to 8 for Exited.
Result<std::size_t> event_variant_from_name(std::string_view name) { return EventCodec::variant_of(name); }

Result<Event> Event::deserialize(std::string_view line) {
    auto value = EventCodec::read(line);
    if (!value) return std::unexpected(std::move(value.error()));
    return Event(std::move(*value));
}

void Event::serialize(std::string& out) const {
    // Writes directly into the caller's string, with no local copy, because there is no failure
    // after which the text would have to be taken back.
    protocol::JsonWriter writer(out);
    EventCodec::write(writer, value);
}

} // namespace lumo
