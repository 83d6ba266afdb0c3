/*
 * Walks a text line by line and hands out the lines that carry content, each with the section it
 * belongs to. The reader keeps the unread rest and the current section between calls, so lines
 * must be taken in order from one reader. The results are views, so the text must outlive the
 * reader and its lines.
 */
#include "quillon/skin/ini_lines.hpp"

#include "quillon/skin/white_space.hpp"

#include <array>

namespace quillon::skin {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::array<std::pair<std::string_view, IniSection::Kind>, 12> section_names{{
    {"General", IniSection::General},
    {"Editor", IniSection::Editor},
    {"Metadata", IniSection::Metadata},
    {"Difficulty", IniSection::Difficulty},
    {"Events", IniSection::Events},
    {"TimingPoints", IniSection::TimingPoints},
    {"Colours", IniSection::Colours},
    {"HitObjects", IniSection::HitObjects},
    {"Variables", IniSection::Variables},
    {"Fonts", IniSection::Fonts},
    {"CatchTheBeat", IniSection::CatchTheBeat},
    {"Mania", IniSection::Mania},
}};

} // namespace

std::optional<IniSection> IniSection::from_name(std::string_view name) {
    for (const auto& [text, kind] : section_names) {
        if (text == name) return IniSection(kind);
    }
    return std::nullopt;
}

bool should_skip_line(std::string_view line) {
    const auto content = trim_start(line);
    return trim_end(content).empty() || content.starts_with("//");
}

std::string_view strip_inline_comment(std::string_view line) {
    const auto comment = line.find("//");
    return comment == std::string_view::npos ? line : line.substr(0, comment);
}

// Later colons stay in the value: "Name: a:b" gives "Name" and "a:b".
std::pair<std::string_view, std::string_view> split_key_value(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return {trim(line), {}};
    return {trim(line.substr(0, colon)), trim(line.substr(colon + 1))};
}

std::optional<IniLine> IniLineReader::next() {
    while (!rest_.empty()) {
        std::string_view line;
        if (const auto feed = rest_.find('\n'); feed == std::string_view::npos) {
            line = rest_;
            rest_ = {};
        } else {
            line = rest_.substr(0, feed);
            rest_.remove_prefix(feed + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
        }
        while (line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
        // This test comes before comments are cut, so a line that passes it has content ahead of
        // any "//" and does not become empty below.
        if (should_skip_line(line)) continue;
        // With Keep, "Name: a//b" stays whole inside Metadata; in other sections it becomes "Name:
        // a".
        if (metadata_ == MetadataComments::Strip || section_ != IniSection::Metadata) {
            line = strip_inline_comment(line);
        }
        // Cutting a comment can expose white space before it. It must go before the header test,
        // which expects "]" as the last character.
        line = trim_end(line);

        IniLine out{line, false, section_};
        // At least one character is needed between the brackets, so "[]" is an ordinary line. An
        // unknown header is still marked as one but leaves the section alone: "[Foo]" after
        // "[Fonts]" reports Fonts.
        if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
            out.is_header = true;
            if (const auto known = IniSection::from_name(line.substr(1, line.size() - 2))) section_ = *known;
            out.section = section_;
        }
        return out;
    }
    return std::nullopt;
}

} // namespace quillon::skin
