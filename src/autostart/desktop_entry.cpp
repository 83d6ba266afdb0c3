/*
 * Builds the text of an autostart entry and reads such text back. When writing, the program's path
 * is escaped by exec_value and entry_text sets it into a fixed five-line entry. When reading,
 * read_entry walks the lines once and boils the keys down to whether the entry is on, plus the
 * Exec value. That value is not unescaped, so it compares with the output of exec_value and not
 * with a bare path.
 */
#include "src/autostart/desktop_entry.hpp"

#include <fmt/format.h>

namespace lumo::autostart {
namespace {

constexpr std::string_view group_header = "[Desktop Entry]";

// Strips spaces and tabs only. The result is a view into the same text, so it lives no longer than
// its argument; a line of blanks gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// For example, the path /opt/a$b 5% becomes "/opt/a\\$b 5%%" --hidden in the file.
std::string exec_value(std::string_view program) {
    // A reader undoes the string escapes first and the quoting after, so a literal backslash
    // takes four in the file and a quote two backslashes before it.
    std::string out = "\"";
    for (const char c : program) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            out += "\\\\";
            out += c;
            break;
        case '\\':
            out += "\\\\\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '%':
            out += "%%";
            break;
        default:
            out += c;
        }
    }
    // The option stands after the closing quote, so it is an argument of its own and not part of
    // the program's name.
    out += "\" --hidden";
    return out;
}

std::string entry_text(std::string_view program) {
    return fmt::format("{}\nType=Application\nName=Lumo\nExec={}\nX-GNOME-Autostart-enabled=true\n", group_header,
                       exec_value(program));
}

EntryReading read_entry(std::string_view text) {
    EntryReading reading;
    bool in_group = false;
    bool hidden = false;
    bool gnome_enabled = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further line feed the rest of the text is the last line, and emptying text
        // ends the loop; a final line with no line feed is therefore still read.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header switches reading off again, and a second [Desktop Entry]
            // header would switch it back on.
            in_group = line == group_header;
            continue;
        }
        if (!in_group) continue;
        // Splits at the first equals sign, so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Hidden") {
            // The two keys lean opposite ways: only the exact word true hides the entry, and only
            // the exact word false disables it below. "True" or "0" leaves either key at its
            // default, which is on.
            hidden = value == "true";
        } else if (key == "X-GNOME-Autostart-enabled") {
            gnome_enabled = value != "false";
        } else if (key == "Exec") {
            reading.exec = std::string(value);
        }
    }
    reading.switched_on = !hidden && gnome_enabled;
    return reading;
}

} // namespace lumo::autostart
