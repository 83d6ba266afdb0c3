#pragma once
// Everything the renderer reports to the control process, one JSON line each. Keys on the wire
// are camelCase; the tag and the variant names are snake_case.

#include "platform/sys/error.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumo {

struct Event {
    struct Unit {
        bool operator==(const Unit&) const = default;
    };

    // The window and its drawing surface exist.
    struct Ready {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t refresh_hz = 60;
        bool operator==(const Ready&) const = default;
    };
    // The difficulty files of a probed set.
    struct DiffList {
        std::string path;
        std::vector<std::string> diffs;
        bool operator==(const DiffList&) const = default;
    };
    struct Loaded {
        std::string path;
        std::optional<std::string> diff;
        float duration_ms = 0.0f;
        bool widescreen = true;
        bool has_audio = false;
        std::uint32_t mods = 0;
        bool operator==(const Loaded&) const = default;
    };
    struct Status {
        float t_ms = 0.0f;
        float duration_ms = 0.0f;
        bool playing = false;
        float speed = 1.0f;       // the rate the clock runs at
        float user_speed = 1.0f;  // the speed the user set
        bool looping = false;
        std::uint32_t fps = 0;
        bool operator==(const Status&) const = default;
    };
    struct Ended : Unit {};
    struct Detached : Unit {};
    struct Unloaded : Unit {};
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    struct Exited : Unit {};

    using Variant = std::variant<Ready, DiffList, Loaded, Status, Ended, Detached, Unloaded, Error, Exited>;

    Variant value;

    template <class T>
        requires std::constructible_from<Variant, T&&> && (!std::same_as<std::remove_cvref_t<T>, Event>)
    Event(T&& alternative) : value(std::forward<T>(alternative)) {}

    std::size_t index() const { return value.index(); }
    template <class T> const T* get_if() const { return std::get_if<T>(&value); }

    // One line to an event, or the reader's error.
    static Result<Event> deserialize(std::string_view line);
    // Appends one compact JSON object and no line terminator. Text that is not valid UTF-8 is
    // written with U+FFFD in place of each bad byte, so that the line still reads.
    void serialize(std::string& out) const;

    bool operator==(const Event&) const = default;
};

// The variant index a name stands for, or the unknown-variant error.
Result<std::size_t> event_variant_from_name(std::string_view name);

} // namespace lumo
