#pragma once
// The XDG autostart entry that starts Lumo with the session, as text: written for the running
// program, and read back the way a session manager reads it (Desktop Entry rules).

#include <optional>
#include <string>
#include <string_view>

namespace lumo::autostart {

// The program in double quotes, with `"`, `` ` ``, `$` and `\` escaped for the quoting, then the
// string escapes of the file (a backslash doubled, line feed, tab and carriage return as `\n`,
// `\t`, `\r`), `%` doubled so that it is no field code, and " --hidden".
std::string exec_value(std::string_view program);

// The whole entry: [Desktop Entry], Type, Name, Exec and X-GNOME-Autostart-enabled=true.
std::string entry_text(std::string_view program);

// What a session manager sees in an entry's text.
struct EntryReading {
    // Neither `Hidden=true` nor `X-GNOME-Autostart-enabled=false` switches it off.
    bool switched_on = true;
    // The `Exec` value as the file holds it; none without one.
    std::optional<std::string> exec;
};

// Reads the keys of the [Desktop Entry] group; other groups, comments and localised keys are
// passed over, and blanks around the `=` are ignored. A key given twice counts as its last value.
EntryReading read_entry(std::string_view text);

} // namespace lumo::autostart
