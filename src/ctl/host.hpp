#pragma once
// What the controller needs of the application host: a named host event sent to every listener
// of the page, and the application's resource folder. The shell's host core implements it; the
// controller's tests hand in a recording fake.

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::ctl {

class Host {
public:
    virtual ~Host() = default;

    // Sends `event` ("wall://event", …) with a JSON payload to every listener. Delivery is the
    // host's business: nothing the controller does waits on it or fails with it.
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    // The folder the application's bundled files live in; none when it cannot be determined.
    virtual std::optional<std::filesystem::path> resource_dir() const = 0;
};

} // namespace lumo::ctl
