/*
 * Reads .osu text line by line; each bracketed header sets the section, and that decides which
 * handler gets the lines after it. The handlers write straight into one Beatmap, while sorting,
 * dropping repeated points and clamping wait until the last line is read. Difficulty points go two
 * ways, into the map and into the hit object reader, which looks up slider velocities as it goes,
 * so a point must be stored before the objects that use it. The sample reader follows along,
 * getting each line either whole or as fields already split.
 */
#include "tarnwick/beatmap.hpp"

#include "platform/sys/num.hpp"
#include "tarnwick/osu_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarnwick {
namespace {

constexpr std::string_view header_prefix = "osu file format v";

// Stable sort by a time under the total order; files are nearly always in order already. The
// indices are sorted, and then each item (a hit object is large) is moved once.
template <class T>
void sort_by_time(std::vector<T>& items, double T::*time) {
    // Checking first spares an ordered list the index vector and the moves. The total order gives
    // NaN times a fixed place, where a plain less-than would break the ordering that the sort
    // requires.
    if (std::ranges::is_sorted(items, lumo::total_less<double>, time)) return;
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, lumo::total_less<double>, [&](std::size_t i) { return items[i].*time; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

// Clamps and keeps a NaN as it is.
float clamp_keep_nan(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The words of a text separated by runs of white space.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    while (true) {
        text = trim_start(text);
        if (text.empty()) return words;
        std::size_t end = 0;
        while (end < text.size()) {
            // Advances by one whole UTF-8 character, so that trim_start is not handed the middle
            // of one. A word ends where trimming the rest would remove something: in "ab  c" that
            // happens at end = 2, which gives "ab".
            ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            const auto rest = text.substr(end);
            if (!rest.empty() && trim_start(rest).size() != rest.size()) break;
        }
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// An upper bound on the hit objects in the rest of a text, so that their lists grow only once:
// one per line, and no line that holds one is shorter than five bytes (",,,1" and a line feed).
std::size_t hit_object_room(std::string_view rest) {
    // Starts at one for a last line without a line feed. The byte bound matters for text full of
    // blank lines: 40 line feeds make 41 lines but reserve only 40 / 5 + 1 = 9 places.
    std::size_t lines = 1;
    for (auto at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n', at + 1)) ++lines;
    return std::min(lines, rest.size() / 5 + 1);
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Splits at the first colon only, so "Title:Re: x" gives "Title" and "Re: x". A line without a
// colon becomes a key with an empty value.
KeyValue split_key_value(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return {trim_value(line), {}};
    return {trim_value(line.substr(0, colon)), trim_value(line.substr(colon + 1))};
}

// Holds the state of one parse. run() moves the map and the sample reader out at its end, so an
// instance serves for one call.
class BeatmapReader {
public:
    explicit BeatmapReader(std::string_view text) : text_(text) {}

    lumo::Result<Beatmap> run();

private:
    enum class Section { None, General, Editor, Metadata, Difficulty, Colours, Events, TimingPoints, HitObjects, Other };

    static Section section_named(std::string_view name);
    void general(const KeyValue& kv);
    void editor(const KeyValue& kv);
    void metadata(const KeyValue& kv);
    void difficulty(const KeyValue& kv);
    void colours(const KeyValue& kv);
    void event(std::string_view line);
    void timing_point();
    lumo::Result<void> hit_object();
    void store_pending_point();
    std::unexpected<lumo::Error> mode_error() const {
        return lumo::fail(fmt::format("only osu!standard beatmaps are supported (mode {})", map_.mode));
    }
    void finish_difficulty_points();
    void finish_difficulty();

    // Relies on the version line having been read already; without one the model's default of 14
    // applies.
    double version_offset() const { return version_time_offset(map_.format_version); }

    // Not owned: the text must outlive the reader.
    std::string_view text_;
    Beatmap map_;
    Section section_ = Section::None;
    // Scratch for the comma splits of several handlers. Each split overwrites it, so nothing may
    // rely on its contents across lines.
    std::vector<std::string_view> fields_;
    // The difficulty point of the newest timing line, held back because a following line at the
    // same time replaces it.
    std::optional<DifficultyPoint> pending_point_;
    // Stays set after the pending point is stored, so on its own it does not mean that a point is
    // waiting.
    std::optional<double> previous_timing_time_;
    // Tells a written approach rate from a missing one, which the default of 5 cannot.
    bool approach_rate_seen_ = false;
    HitObjectReader objects_;
    HitSampleReader samples_;
};

BeatmapReader::Section BeatmapReader::section_named(std::string_view name) {
    if (name == "General") return Section::General;
    if (name == "Editor") return Section::Editor;
    if (name == "Metadata") return Section::Metadata;
    if (name == "Difficulty") return Section::Difficulty;
    if (name == "Colours") return Section::Colours;
    if (name == "Events") return Section::Events;
    if (name == "TimingPoints") return Section::TimingPoints;
    if (name == "HitObjects") return Section::HitObjects;
    return Section::Other;
}

lumo::Result<Beatmap> BeatmapReader::run() {
    LineCursor lines(text_);
    std::string_view line;
    while (lines.next(line)) {
        // front() and back() need a character, so the cursor must not yield empty lines.
        const bool header = line.front() == '[' && line.back() == ']' && line.size() >= 2;
        // A hit object line without a comment is cut at its commas once, below, for both readers.
        const bool shared_fields =
            section_ == Section::HitObjects && !header && line.find("//") == std::string_view::npos;
        // The sample reader gets the line before any comment is cut off, and gets the headers too.
        if (!shared_fields) samples_.read_line(line);
        if (header) {
            // A header ends a run of timing lines. A line at the same time in a later section then
            // adds a second point instead of replacing this one, which finish_difficulty_points
            // sorts out.
            store_pending_point();
            section_ = section_named(line.substr(1, line.size() - 2));
            // Room is reserved only while the list is empty; a later HitObjects section just adds
            // to what is there.
            if (section_ == Section::HitObjects && map_.hit_objects.empty()) {
                const std::size_t room = hit_object_room(lines.rest());
                map_.hit_objects.reserve(room);
                samples_.reserve(room);
            }
            continue;
        }
        // Metadata is exempt so that a title or source with "//" in it is kept whole. Elsewhere a
        // line that is nothing but a comment leaves no text and is skipped.
        if (section_ != Section::Metadata) {
            if (const auto comment = line.find("//"); comment != std::string_view::npos) {
                line = trim_value(line.substr(0, comment));
                if (line.empty()) continue;
            }
        }
        switch (section_) {
        case Section::None:
            // Recognised only before the first header; "osu file format v9" gives 9.
            if (line.starts_with(header_prefix)) map_.format_version = read_int(line.substr(header_prefix.size()));
            break;
        case Section::General: general(split_key_value(line)); break;
        case Section::Editor: editor(split_key_value(line)); break;
        case Section::Metadata: metadata(split_key_value(line)); break;
        case Section::Difficulty: difficulty(split_key_value(line)); break;
        case Section::Colours: colours(split_key_value(line)); break;
        case Section::Events: event(line); break;
        case Section::TimingPoints:
            split(line, ',', fields_);
            timing_point();
            break;
        case Section::HitObjects: {
            split(line, ',', fields_);
            // Lines with a comment went to read_line above instead, so the sample reader gets each
            // object line once.
            if (shared_fields) samples_.read_hit_object(fields_);
            if (auto done = hit_object(); !done) {
                // Other modes have object kinds of their own (mania's hold notes); once the mode
                // is known, that is the reason to give.
                if (map_.mode != 0) return mode_error();
                return std::unexpected(std::move(done.error()));
            }
            break;
        }
        case Section::Other: break;
        }
    }
    // The last timing line's point is still waiting if no header or hit object came after it.
    store_pending_point();
    // Needed here as well, since a file of another mode may hold only objects that parse without
    // an error.
    if (map_.mode != 0) return mode_error();
    sort_by_time(map_.timing_points, &TimingPoint::time);
    finish_difficulty_points();
    sort_by_time(map_.hit_objects, &ParsedHitObject::start_time);
    auto samples = std::move(samples_).finish();
    map_.sample_points = std::move(samples.sample_points);
    map_.hit_samples = std::move(samples.hit_samples);
    finish_difficulty();
    return std::move(map_);
}

void BeatmapReader::general(const KeyValue& kv) {
    const auto& [key, value] = kv;
    if (key == "AudioFilename") {
        map_.audio_filename = std::string(value);
    } else if (key == "AudioLeadIn") {
        map_.audio_lead_in = read_float(value);
    } else if (key == "PreviewTime") {
        const double t = read_float(value);
        // A negative time such as -1 means that no preview time is set.
        map_.preview_time = t < 0.0 ? std::nullopt : std::optional(t);
    } else if (key == "Countdown") {
        map_.countdown = read_float(value);
    } else if (key == "SampleSet") {
        map_.sample_set = std::string(value);
    } else if (key == "SampleVolume") {
        map_.sample_volume = std::clamp(read_int(value), 0, 100);
    } else if (key == "StackLeniency") {
        map_.stack_leniency = read_f32(value);
    } else if (key == "Mode") {
        // Only the low eight bits are kept, so -1 becomes 255 and run() refuses it as another
        // mode.
        map_.mode = static_cast<std::uint8_t>(read_int(value) & 0xFF);
    } else if (key == "LetterboxInBreaks") {
        map_.letterbox_in_breaks = read_tristate(value);
    } else if (key == "WidescreenStoryboard") {
        map_.widescreen_storyboard = read_tristate(value);
    } else if (key == "SkinPreference") {
        map_.skin_preference = std::string(value);
    }
}

void BeatmapReader::editor(const KeyValue& kv) {
    const auto& [key, value] = kv;
    if (key == "Bookmarks") {
        split(value, ',', fields_);
        // A second Bookmarks line replaces the first instead of adding to it. Items that do not
        // parse as numbers are left out.
        map_.bookmarks.clear();
        for (const auto item : fields_) {
            if (const auto v = parse_f64(trim_value(item))) map_.bookmarks.push_back(*v);
        }
    } else if (key == "DistanceSpacing") {
        map_.distance_spacing = read_float(value);
    } else if (key == "BeatDivisor") {
        map_.beat_divisor = read_int(value);
    } else if (key == "GridSize") {
        map_.grid_size = read_int(value);
    } else if (key == "TimelineZoom") {
        map_.timeline_zoom = read_float(value);
    }
}

void BeatmapReader::metadata(const KeyValue& kv) {
    const auto& [key, value] = kv;
    // Null sends the line on to the keys that need more than a copy. A repeated key overwrites the
    // earlier value.
    std::string* text = key == "Title"           ? &map_.title
                        : key == "TitleUnicode"  ? &map_.title_unicode
                        : key == "Artist"        ? &map_.artist
                        : key == "ArtistUnicode" ? &map_.artist_unicode
                        : key == "Creator"       ? &map_.creator
                        : key == "Version"       ? &map_.version
                        : key == "Source"        ? &map_.source
                                                 : nullptr;
    if (text) {
        *text = std::string(value);
    } else if (key == "Tags") {
        map_.tags = split_words(value);
    } else if (key == "BeatmapID") {
        map_.beatmap_id = read_i64(value);
    } else if (key == "BeatmapSetID") {
        map_.beatmap_set_id = read_i64(value);
    }
}

void BeatmapReader::difficulty(const KeyValue& kv) {
    const auto& [key, value] = kv;
    auto& d = map_.difficulty;
    // Values are stored as read; finish_difficulty clamps them once the whole text is through.
    float* target = key == "HPDrainRate"         ? &d.hp_drain_rate
                    : key == "CircleSize"        ? &d.circle_size
                    : key == "OverallDifficulty" ? &d.overall_difficulty
                    : key == "ApproachRate"      ? &d.approach_rate
                    : key == "SliderMultiplier"  ? &d.slider_multiplier
                    : key == "SliderTickRate"    ? &d.slider_tick_rate
                                                 : nullptr;
    if (!target) return;
    *target = read_f32(value);
    if (key == "ApproachRate") approach_rate_seen_ = true;
}

void BeatmapReader::colours(const KeyValue& kv) {
    // Cuts the key at its first digit, so "Combo1", "Combo 2" and a bare "Combo" all match. The
    // number itself is not used: a Combo2 line ahead of Combo1 stays ahead.
    const auto digit = kv.key.find_first_of("0123456789");
    if (trim_value(kv.key.substr(0, digit)) != "Combo") return;
    split(kv.value, ',', fields_);
    if (fields_.size() < 3) return;
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint8_t>(std::clamp(read_int(fields_[i]), 0, 255));
    };
    map_.combo_colours.push_back({channel(0), channel(1), channel(2)});
}

// The first background and the first video with a usable name win, while breaks add up.
void BeatmapReader::event(std::string_view line) {
    split(line, ',', fields_);
    if (fields_.size() >= 3 && trim_value(fields_[0]) == "2") {
        const double start = read_float(fields_[1]);
        const double end = read_float(fields_[2]);
        // fmax keeps the end from falling below the start: "2,5000,3000" gives a break from 5000
        // to 5000. An end that is NaN becomes the start as well.
        map_.breaks.push_back({start, std::fmax(start, end)});
    }
    if (!map_.background && line.starts_with("0,0,")) {
        std::string_view rest = line.substr(4);
        const bool quoted = rest.starts_with('"');
        // Drops all leading quotes. If nothing else is left the search gives npos, which min turns
        // into the full length, so the rest ends up empty.
        rest.remove_prefix(std::min(rest.find_first_not_of('"'), rest.size()));
        // An unquoted name cannot hold a comma: it ends before the offsets that may follow.
        auto name = rest.substr(0, rest.find(quoted ? '"' : ','));
        if (!quoted) name = trim_value(name);
        if (!name.empty()) map_.background = std::string(name);
    }
    if (!map_.video) {
        std::optional<std::string_view> rest;
        if (line.starts_with("Video,")) rest = line.substr(6);
        else if (line.starts_with("1,")) rest = line.substr(2);
        if (rest) {
            // The start time stands before the name: Video,500,"a.avi",0,0 gives 500 and a.avi.
            // The returns in this block rely on the video being the last thing the function looks
            // for.
            const auto comma = rest->find(',');
            if (comma == std::string_view::npos) return;
            const auto after = trim_value(rest->substr(comma + 1));
            // A quoted name ends at its closing quote, an unquoted one at the next comma, so
            // that fields after the name do not become part of it.
            std::string_view name;
            if (after.starts_with('"')) {
                const auto inner = after.substr(std::min(after.find_first_not_of('"'), after.size()));
                name = inner.substr(0, inner.find('"'));
            } else {
                name = after.substr(0, after.find(','));
            }
            name = trim_quotes(trim_value(name));
            if (name.empty()) return;
            map_.video = VideoEvent{std::string(name), read_float(rest->substr(0, comma))};
        }
    }
}

void BeatmapReader::timing_point() {
    const auto& f = fields_;
    const double time = read_float(f[0]) + version_offset();
    const std::string_view beat_text = f.size() >= 2 ? trim_value(f[1]) : std::string_view{};
    // A missing or empty beat length reads as 0, but text that is no number becomes NaN, which
    // clears the point's generate_ticks below.
    const double beat_length =
        beat_text.empty() ? 0.0 : parse_f64(beat_text).value_or(std::numeric_limits<double>::quiet_NaN());
    // A negative beat length is an inverse percentage: -50 gives a velocity of 2.0 and -200 gives
    // 0.5. Zero, positive and NaN lengths give 1.0.
    const double multiplier = beat_length < 0.0 ? -100.0 / beat_length : 1.0;
    // Lines too short to have a seventh field count as uninherited.
    const bool uninherited = f.size() < 7 || trim_value(f[6]).starts_with('1');

    // The pending point goes out only when the time changes, so of three successive lines at 1000
    // ms just the last one's point is stored. Timing points are not merged like this: each
    // uninherited line adds one. A NaN time equals nothing, itself included, so it replaces no
    // point.
    if (pending_point_ && !(previous_timing_time_ && *previous_timing_time_ == time)) store_pending_point();
    if (uninherited) map_.timing_points.push_back({time, beat_length});
    pending_point_ = DifficultyPoint{time, multiplier, !std::isnan(beat_length)};
    previous_timing_time_ = time;
}

lumo::Result<void> BeatmapReader::hit_object() {
    // Must come before the read, which looks up the slider velocity among the points stored so
    // far.
    store_pending_point();
    auto object = objects_.read(fields_, map_.format_version);
    if (!object) return std::unexpected(std::move(object.error()));
    map_.hit_objects.push_back(std::move(*object));
    return {};
}

void BeatmapReader::store_pending_point() {
    if (!pending_point_) return;
    map_.difficulty_points.push_back(*pending_point_);
    // The hit object reader gets the points in file order, repeats included; only the map's own
    // list is thinned and sorted later.
    objects_.add_difficulty_point(*pending_point_);
    pending_point_.reset();
}

// Thins the list before sorting it, so the neighbours compared here are neighbours in the file.
void BeatmapReader::finish_difficulty_points() {
    std::vector<DifficultyPoint> kept;
    kept.reserve(map_.difficulty_points.size());
    for (const auto& p : map_.difficulty_points) {
        // The later of two neighbours at one time wins, and the earlier leaves before the
        // comparison below. With (0, 1.0), (1000, 2.0), (1000, 1.0) and equal tick flags, the
        // third removes the second, then repeats the first and is dropped, so only (0, 1.0)
        // remains.
        if (!kept.empty() && kept.back().time == p.time) kept.pop_back();
        if (!kept.empty() && kept.back().slider_velocity == p.slider_velocity &&
            kept.back().generate_ticks == p.generate_ticks) {
            continue;
        }
        kept.push_back(p);
    }
    sort_by_time(kept, &DifficultyPoint::time);
    map_.difficulty_points = std::move(kept);
}

void BeatmapReader::finish_difficulty() {
    auto& d = map_.difficulty;
    d.hp_drain_rate = clamp_keep_nan(d.hp_drain_rate, 0.0f, 10.0f);
    d.circle_size = clamp_keep_nan(d.circle_size, 0.0f, 10.0f);
    d.overall_difficulty = clamp_keep_nan(d.overall_difficulty, 0.0f, 10.0f);
    // Has to follow the clamp of the overall difficulty: if that was 12 and no approach rate was
    // given, both end up at 10.
    d.approach_rate = approach_rate_seen_ ? clamp_keep_nan(d.approach_rate, 0.0f, 10.0f) : d.overall_difficulty;
    d.slider_multiplier = clamp_keep_nan(d.slider_multiplier, 0.4f, 3.6f);
    d.slider_tick_rate = clamp_keep_nan(d.slider_tick_rate, 0.5f, 8.0f);
}

} // namespace

lumo::Result<Beatmap> parse_beatmap(std::string_view text) { return BeatmapReader(text).run(); }

} // namespace tarnwick
