/*
 * Walks a script line by line and builds a Storyboard from it. parse_text cuts the text into lines
 * and feeds them to a ScriptReader, which routes them by current section: settings, variable
 * definitions or events. An event line first has its variables replaced, then goes to the command
 * reader with its indent depth or is handled here as an object. A sprite or animation stays open
 * in the cursor while its commands arrive, and finish_element moves it into the result. The last
 * open element gets there only through finish.
 */
#include "tarnwick/storyboard/parser.hpp"

#include "platform/sys/log.hpp"
#include "platform/sys/num.hpp"
#include "tarnwick/storyboard/command_lines.hpp"
#include "tarnwick/storyboard/fields.hpp"
#include "tarnwick/text.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::storyboard {
namespace {

enum class ScriptSection { Events, Variables, Other };

struct Variable {
    std::string name;
    std::string value;
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Expects a lowercased keyword. L and T are absent because they open groups and go through
// read_object_line instead.
bool is_command_keyword(std::string_view k) {
    return k == "f" || k == "m" || k == "mx" || k == "my" || k == "s" || k == "v" || k == "r" || k == "c" ||
           k == "p";
}

class ScriptReader {
public:
    explicit ScriptReader(const Limits& limits) : limits_(limits) {}

    // Blank lines, comments and headers are recognised on the trimmed text, but variable and event
    // lines are passed on untrimmed: spaces may belong to a variable's value, and leading ones
    // give an event line its depth.
    void read_line(std::string_view line) {
        if (line.size() > limits_.max_line_bytes) {
            ++long_lines_;
            return;
        }
        const std::string_view t = trim(line);
        if (t.empty()) return;
        if (t.size() >= 17 && starts_with(t, "osu file format v")) {
            // An unreadable version number counts as 14, the same as a script with no version
            // line. Only read_element uses it, so the line must come before the animations it
            // affects.
            version_ = parse_i32_field(t.substr(17)).value_or(14);
            return;
        }
        if (starts_with(t, "//")) return read_comment(t);
        if (starts_with(t, "[")) return read_section_header(t);
        switch (section_) {
        case ScriptSection::Other: return read_other_line(t);
        case ScriptSection::Variables: return read_variable_line(line);
        case ScriptSection::Events: return read_event_line(line);
        }
    }

    // Moves the result out, so it can be called only once per reader.
    Storyboard finish() {
        finish_element();
        if (long_lines_ > 0) {
            lumo::log::warn(log_target, "storyboard: skipped {} line(s) longer than {} bytes", long_lines_,
                            limits_.max_line_bytes);
        }
        if (long_substitutions_ > 0) {
            lumo::log::warn(log_target, "storyboard: skipped {} line(s) whose variables expand past {} bytes",
                            long_substitutions_, limits_.max_line_bytes);
        }
        if (starved_substitutions_ > 0) {
            lumo::log::warn(log_target, "storyboard: skipped {} line(s) with variables after {} bytes of substitution",
                            starved_substitutions_, limits_.max_substitution_work);
        }
        return std::move(storyboard_);
    }

private:
    void read_comment(std::string_view t) {
        const std::string c = ascii_lower(trim(t.substr(2)));
        constexpr std::string_view prefix = "storyboard layer ";
        // The size test keeps the one-character substr below within range. A layer that does not
        // parse leaves the current one in force.
        if (c.size() > prefix.size() && starts_with(c, prefix)) {
            // Only the first digit counts, as the game reads it: "layer 12" selects layer 1.
            if (const auto layer = parse_layer(std::string_view(c).substr(prefix.size(), 1))) current_layer_ = *layer;
        }
    }

    // Only the start of the header is compared, in lower case. Entering or leaving Events closes
    // the open element, so commands in a later Events section cannot attach to it.
    void read_section_header(std::string_view t) {
        const std::string h = ascii_lower(t);
        if (h.size() >= 7 && starts_with(h, "[events")) {
            finish_element();
            section_ = ScriptSection::Events;
            return;
        }
        if (section_ == ScriptSection::Events) finish_element();
        section_ = h.size() >= 10 && starts_with(h, "[variables") ? ScriptSection::Variables : ScriptSection::Other;
    }

    void read_other_line(std::string_view t) {
        if (t.size() >= 21 && starts_with(t, "WidescreenStoryboard:")) {
            // Any value other than 1 stores an explicit false, which differs from the unset state
            // of a script without this key. A repeated key overwrites the earlier value.
            storyboard_.widescreen = trim(t.substr(21)) == "1";
        } else if (t.size() >= 15 && starts_with(t, "UseSkinSprites:")) {
            storyboard_.use_skin_sprites = trim(t.substr(15)) == "1";
        }
    }

    void read_variable_line(std::string_view line) {
        const auto eq = line.find('=');
        // An empty name must be refused: substitute would find it at every position without
        // advancing and never leave its loop early.
        if (eq == std::string_view::npos || eq == 0) return;
        variables_.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
    }

    // Replaces every variable in definition order, each on the result of the previous one.
    // Nothing when the expansion outgrows its bounds.
    std::optional<std::string> substitute(std::string_view line) {
        // Order matters: with $a=$b defined before $b=x, the text $a becomes $b and then x; with
        // the definitions swapped it stays $b.
        std::string text(line);
        for (const auto& v : variables_) {
            // Every variable costs the current text length, found or not, because the search alone
            // has to scan it. The total runs over the whole script, so many moderate lines can
            // exhaust it too.
            if (substitution_work_ + text.size() > limits_.max_substitution_work) {
                ++starved_substitutions_;
                return std::nullopt;
            }
            substitution_work_ += text.size();
            auto at = text.find(v.name);
            if (at == std::string::npos) continue;
            std::string out;
            std::size_t from = 0;
            // The search continues in the old text behind the match, so an inserted value is not
            // scanned again for the same name. A variable whose value contains its own name
            // therefore still terminates.
            for (; at != std::string::npos; at = text.find(v.name, from)) {
                out.append(text, from, at - from);
                out += v.value;
                from = at + v.name.size();
                // Checked after each insertion so that a short line with many matches stops
                // growing early; the check after the loop covers the remaining tail.
                if (out.size() > limits_.max_line_bytes) {
                    ++long_substitutions_;
                    return std::nullopt;
                }
            }
            out.append(text, from);
            if (out.size() > limits_.max_line_bytes) {
                ++long_substitutions_;
                return std::nullopt;
            }
            text = std::move(out);
        }
        return text;
    }

    void read_event_line(std::string_view raw) {
        // Declared at function scope because line may become a view into it and is used until the
        // end.
        std::optional<std::string> expanded;
        std::string_view line = raw;
        if (!variables_.empty() && raw.find('$') != std::string_view::npos) {
            expanded = substitute(raw);
            if (!expanded) return;
            line = *expanded;
        }
        // Spaces and underscores both count as indent, so "__F,0,0" has depth 2. A line made only
        // of them yields npos, which min turns into the line length, leaving rest empty.
        const std::size_t depth = std::min(line.find_first_not_of(" _"), line.size());
        const std::string_view rest = trim_end(line.substr(depth));
        if (rest.empty()) return;
        if (starts_with(rest, "//")) return read_comment(rest);

        const std::string keyword = ascii_lower(trim(rest.substr(0, rest.find(','))));
        if (is_command_keyword(keyword)) return read_command_line(cursor_, depth, rest);
        read_object_line(keyword, split_fields(rest));
    }

    void read_object_line(const std::string& keyword, const std::vector<std::string>& fields) {
        const std::size_t n = fields.size();
        if (keyword == "sprite" || keyword == "animation") {
            // The previous element is closed even if the new line proves too short; the cursor is
            // then left without an element. The numeric forms 4 and 6 instead return before
            // closing anything when they have fewer than five fields.
            finish_element();
            cursor_.element = read_element(fields, keyword == "animation", current_layer_);
        } else if (keyword == "4" || keyword == "6") {
            if (n < 5) return;
            finish_element();
            cursor_.element = read_element(fields, keyword == "6", SpriteLayer::Background);
        } else if (keyword == "0") {
            // A background is stored at once and never enters the cursor, so it cannot collect
            // commands. While another element is open the line is ignored.
            if (n < 5 || cursor_.element) return;
            StoryboardElement background;
            background.path = fields[2];
            background.x = parse_f32_field(fields[3]).value_or(0.0f);
            background.y = parse_f32_field(fields[4]).value_or(0.0f);
            background.is_background = true;
            background.layer = SpriteLayer::Background;
            background.origin = StoryboardOrigin::TopLeft;
            storyboard_.elements.push_back(std::move(background));
        } else if (keyword == "video") {
            finish_element();
            if (n >= 3) add_video(fields);
        } else if (keyword == "1") {
            if (n >= 3) add_video(fields);
        } else if (keyword == "sample") {
            finish_element();
            if (n >= 4) add_sample(fields);
        } else if (keyword == "5") {
            if (n < 4) return;
            finish_element();
            add_sample(fields);
        } else if (keyword == "l") {
            read_loop_line(cursor_, fields);
        } else if (keyword == "t") {
            read_trigger_line(cursor_, fields);
        }
    }

    std::optional<StoryboardElement> read_element(const std::vector<std::string>& fields, bool is_animation,
                                                  SpriteLayer default_layer) const {
        const std::size_t n = fields.size();
        const std::size_t required = is_animation ? 6 : 4;
        StoryboardElement e;
        e.kind = is_animation ? ElementKind::Animation : ElementKind::Sprite;
        std::size_t o = 1;
        e.layer = default_layer;
        // The layer field is optional, and o is the index of the origin.
        // Sprite,Centre,a.png,320,240 has five fields and keeps o at 1; with Foreground before
        // Centre there are six and o becomes 2. An animation with eight fields may have either a
        // layer or a loop type, so the count alone cannot decide and both names must parse.
        if (n >= 3 && n >= required + 2) {
            const auto layer = parse_layer(fields[1]);
            if (layer && parse_origin(fields[2])) {
                o = 2;
                e.layer = *layer;
            }
        }
        if (n < required + o) return std::nullopt;
        e.origin = parse_origin(fields[o]).value_or(StoryboardOrigin::Centre);
        e.path = fields[o + 1];
        e.x = parse_f32_field(fields[o + 2]).value_or(320.0f);
        e.y = parse_f32_field(fields[o + 3]).value_or(240.0f);
        if (is_animation) {
            if (const auto count = parse_f32_field(fields[o + 4])) {
                e.frame_count = lumo::saturating_cast<std::uint32_t>(std::fmax(*count, 1.0f));
            }
            if (const auto delay = parse_f32_field(fields[o + 5])) e.frame_delay = std::fmax(*delay, 0.0f);
            // A delay of 200 gives 3 frames and ends as about 59.3, while 30 gives 0.45 frames,
            // which rounds to 0.
            if (version_ < 6) {
                // Old scripts gave the delay in 60 Hz frames of a slower clock.
                e.frame_delay = static_cast<float>(lumo::round_half_even(double{e.frame_delay} * 0.015) * 1.186 *
                                                   16.666666666666668);
            }
            if (n > o + 6) e.loop_type = parse_loop_type(fields[o + 6]);
        }
        return e;
    }

    // Callers must have checked for at least three fields; add_sample likewise needs four, with
    // the volume as an optional fifth.
    void add_video(const std::vector<std::string>& fields) {
        storyboard_.videos.push_back({fields[2], parse_f32_field(fields[1]).value_or(0.0f)});
    }

    void add_sample(const std::vector<std::string>& fields) {
        StoryboardSample sample;
        sample.time = parse_f32_field(fields[1]).value_or(0.0f);
        sample.layer = lumo::saturating_cast<std::int32_t>(parse_f32_field(fields[2]).value_or(0.0f));
        sample.path = fields[3];
        if (fields.size() >= 5) sample.volume = parse_f32_field(fields[4]).value_or(100.0f);
        storyboard_.samples.push_back(std::move(sample));
    }

    void finish_element() {
        if (!cursor_.element) return;
        // The open group is finished while its element is still in the cursor. The reset
        // afterwards is needed because moving from an optional's value leaves it engaged, and the
        // next call would store an emptied element.
        finish_group(cursor_);
        storyboard_.elements.push_back(std::move(*cursor_.element));
        cursor_.element.reset();
    }

    // Held by reference, so the Limits passed in must outlive the reader.
    const Limits& limits_;
    Storyboard storyboard_;
    // Starting in Events lets a script without any section header be read as events.
    ScriptSection section_ = ScriptSection::Events;
    std::int32_t version_ = 14;
    SpriteLayer current_layer_ = SpriteLayer::Background;
    std::vector<Variable> variables_;
    ScriptCursor cursor_;
    std::uint64_t substitution_work_ = 0;
    std::size_t long_lines_ = 0;
    std::size_t long_substitutions_ = 0;
    std::size_t starved_substitutions_ = 0;
};

} // namespace

Storyboard parse_text(std::string_view text, const Limits& limits) {
    // A UTF-8 byte order mark would otherwise stick to the first line and hide a version line or
    // header there.
    if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    ScriptReader reader(limits);
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        reader.read_line(line);
    }
    return reader.finish();
}

} // namespace tarnwick::storyboard
