#pragma once
// The line rules that the skin.ini reader and the [Mania] reader share: cutting the text into
// lines, dropping byte-order marks, blank and comment lines, inline comments and trailing white
// space, and following the section headers. Lines are views into the text; nothing is copied.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quillon::skin {

// The sections the readers know, by exact, case-sensitive name; `number` is the section's tag.
class IniSection {
public:
    enum Kind : std::uint8_t {
        General = 0,
        Editor = 1,
        Metadata = 2,
        Difficulty = 3,
        Events = 4,
        TimingPoints = 5,
        Colours = 6,
        HitObjects = 7,
        Variables = 8,
        Fonts = 9,
        CatchTheBeat = 10,
        Mania = 11,
    };

    constexpr IniSection(Kind kind) : kind_(kind) {}  // NOLINT: a section is its kind

    static std::optional<IniSection> from_name(std::string_view name);

    constexpr Kind kind() const { return kind_; }
    constexpr std::uint8_t number() const { return kind_; }
    friend constexpr bool operator==(IniSection, IniSection) = default;

private:
    Kind kind_;
};

// True for a line that carries nothing: empty or white space only once trimmed, or a comment
// ("//" after any leading white space).
bool should_skip_line(std::string_view line);

// The line up to, not including, its first "//".
std::string_view strip_inline_comment(std::string_view line);

// Key and value at the first ":", each trimmed; without ":" the whole line is the key.
std::pair<std::string_view, std::string_view> split_key_value(std::string_view line);

// Where the readers differ: skin.ini keeps "//" in [Metadata] values, the mania reader does not.
enum class MetadataComments : std::uint8_t { Keep, Strip };

struct IniLine {
    std::string_view text;      // comment and trailing white space removed
    bool is_header = false;     // a section header, known or unknown
    IniSection section = IniSection::General;  // the section in force after this line
};

class IniLineReader {
public:
    IniLineReader(std::string_view text, MetadataComments metadata) : rest_(text), metadata_(metadata) {}

    // The next line that carries something, or nullopt at the end of the text.
    std::optional<IniLine> next();

private:
    std::string_view rest_;
    MetadataComments metadata_;
    IniSection section_ = IniSection::General;
};

} // namespace quillon::skin
