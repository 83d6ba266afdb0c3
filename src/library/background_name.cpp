#include "src/library/background_name.hpp"

#include "src/library/unicode_trim.hpp"

namespace lumo::library {
namespace {

bool is_events_header(std::string_view line) {
    while (line.ends_with(']')) line.remove_suffix(1);
    static constexpr std::string_view word = "events";
    if (line.size() != word.size() + 1 || line[0] != '[') return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = line[i + 1];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

std::string_view background_of(std::string_view rest) {
    rest = trim_unicode_space(rest);
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        rest = rest.substr(0, rest.find('"'));
    } else {
        rest = rest.substr(0, rest.find(','));
    }
    return trim_unicode_space(rest);
}

} // namespace

std::optional<std::string> parse_background_name(std::string_view text) {
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    bool in_events = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        line = trim_unicode_space(line);
        if (line.empty() || line.starts_with("//")) continue;
        if (line.starts_with('[')) {
            in_events = is_events_header(line);
            continue;
        }
        if (!in_events || !line.starts_with("0,0,")) continue;
        const auto name = background_of(line.substr(4));
        if (!name.empty()) return std::string(name);
    }
    return std::nullopt;
}

} // namespace lumo::library
