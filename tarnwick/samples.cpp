/*
 * Collects the sample settings of timing points and hit objects from beatmap text, one line at a
 * time. The reader remembers the current section, sends each line to that section's parser and
 * hands over the result in finish. Defaults from the General section affect only timing points
 * read after them. Unreadable values mostly fall back to a default, and a line is dropped only
 * when it lacks something essential, such as a timing point's time.
 */
#include "tarnwick/samples.hpp"

#include "platform/sys/num.hpp"
#include "tarnwick/limits.hpp"
#include "tarnwick/osu_text.hpp"
#include "tarnwick/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

std::optional<std::int64_t> read_integer(std::string_view text) { return parse_i64(trim_value(text)); }
std::optional<double> read_number(std::string_view text) { return parse_f64(trim_value(text)); }

// 1, 2, 3 name the sets Normal, Soft, Drum.
std::optional<SampleSet> set_from_number(std::optional<std::int64_t> value) {
    if (!value || *value < 1 || *value > 3) return std::nullopt;
    return static_cast<SampleSet>(*value - 1);
}

// Unreadable text and negative numbers give 0, and 3000000000 is cut to 2147483647.
std::int32_t non_negative_i32(std::string_view text) {
    const auto v = read_integer(text).value_or(0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `lower` must already be in lower case.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
    return std::ranges::equal(text, lower, [](char a, char b) { return ascii_lower(a) == b; });
}

} // namespace

// The line must not be empty, because its first and last characters are read. Section names must
// match exactly; lines under any other heading are ignored.
void HitSampleReader::read_line(std::string_view line) {
    if (line.starts_with("//")) return;
    if (line.front() == '[' && line.back() == ']') {
        const auto name = line.substr(1, line.size() - 2);
        section_ = name == "General"        ? Section::General
                   : name == "TimingPoints" ? Section::TimingPoints
                   : name == "HitObjects"   ? Section::HitObjects
                                            : Section::Other;
        return;
    }
    switch (section_) {
    case Section::General: general(line); break;
    case Section::TimingPoints: timing_point(line); break;
    case Section::HitObjects:
        split(line, ',', fields_);
        read_hit_object(fields_);
        break;
    case Section::Other: break;
    }
}

// The stable sort keeps objects with equal start times in file order. The result is moved out, so
// the reader is finished after this call.
ResolvedSamples HitSampleReader::finish() && {
    auto& hit_samples = result_.hit_samples;
    if (!std::ranges::is_sorted(hit_samples, lumo::total_less<double>, &HitObjectSamples::start_time)) {
        std::ranges::stable_sort(hit_samples, lumo::total_less<double>, &HitObjectSamples::start_time);
    }
    return std::move(result_);
}

void HitSampleReader::general(std::string_view line) {
    split(line, ':', pieces_);
    if (pieces_.size() < 2) return;
    const auto key = trim_value(pieces_[0]);
    const auto value = trim_value(pieces_[1]);
    if (key == "SampleVolume") {
        if (const auto v = parse_i32(value)) default_volume_ = *v;
    } else if (key == "SampleSet") {
        default_set_ = equals_ascii_lower(value, "soft")   ? SampleSet::Soft
                       : equals_ascii_lower(value, "drum") ? SampleSet::Drum
                                                           : SampleSet::Normal;
    }
}

void HitSampleReader::timing_point(std::string_view line) {
    split(line, ',', fields_);
    const auto& fields = fields_;
    const auto time = read_number(fields[0]);
    if (!time) return;
    SamplePoint point;
    point.time = *time;
    // A set of 0, or one that cannot be read, takes the default set, just as a missing field does.
    point.sample_set = fields.size() >= 4 ? set_from_number(read_integer(fields[3])).value_or(default_set_)
                                          : default_set_;
    point.custom_index = fields.size() >= 5 ? non_negative_i32(fields[4]) : 0;
    std::int64_t volume = default_volume_;
    if (fields.size() >= 6) volume = read_integer(fields[5]).value_or(default_volume_);
    point.volume = static_cast<std::int32_t>(std::clamp<std::int64_t>(volume, 0, 100));
    auto& points = result_.sample_points;
    // Of neighbouring lines with the same time, the last one wins.
    if (!points.empty() && points.back().time == point.time) points.pop_back();
    points.push_back(point);
}

void HitSampleReader::read_hit_object(std::span<const std::string_view> fields) {
    if (fields.size() < 5) return;
    HitObjectSamples s;
    s.start_time = read_number(fields[2]).value_or(0.0);
    const std::int64_t type = read_integer(fields[3]).value_or(0);
    s.hitsound = std::max<std::int64_t>(read_integer(fields[4]).value_or(0), 0);
    s.end_time = s.start_time;
    // The bits are tested in this order, so a type with both 1 and 2 set is a circle. Other bits
    // do not matter: 5 is a circle and 12 a spinner. With none of the three set, the object is
    // dropped.
    if (type & 1) {
        if (fields.size() > 5) parse_hit_sample(fields[5], s.sample, false);
    } else if (type & 2) {
        slider(s, fields);
    } else if (type & 8) {
        const double end = fields.size() > 5 ? read_number(fields[5]).value_or(s.start_time) : s.start_time;
        // A spinner cannot end before it starts: start 800 and end 500 give 800.
        s.end_time = std::fmax(end, s.start_time);
        if (fields.size() > 6) parse_hit_sample(fields[6], s.sample, false);
    } else {
        return;
    }
    result_.hit_samples.push_back(std::move(s));
}

void HitSampleReader::slider(HitObjectSamples& s, std::span<const std::string_view> fields) {
    if (fields.size() > 10) parse_hit_sample(fields[10], s.sample, true);
    // The beatmap reader refuses the counts above its bounds; here, where nothing fails,
    // such a count (it only reaches this far when the reader could not read it) counts as
    // unreadable, so that it never sizes the node lists.
    s.slides = 1;
    if (fields.size() >= 7) {
        const auto slides = parse_u32(trim_value(fields[6]));
        if (slides && *slides <= static_cast<std::uint32_t>(max_slides) &&
            total_slides_ + *slides <= max_total_slides) {
            s.slides = *slides;
        }
    }
    total_slides_ += s.slides;
    const std::size_t nodes = std::size_t{s.slides} + 1;
    // Three slides have four nodes: the head, two repeats and the tail. Each starts from the
    // slider's own sample and sound, so nodes the lists below do not reach keep these.
    s.node_samples.assign(nodes, s.sample);
    s.node_sounds.assign(nodes, static_cast<std::uint8_t>(s.hitsound & 0xFF));
    if (fields.size() > 8) {
        // Split into pieces_ because `fields` may view fields_, which is still needed for the next
        // field. For three nodes, "2||x" gives 2, then 0 for the empty piece, then the slider's
        // own sound for the unreadable one.
        split(fields[8], '|', pieces_);
        for (std::size_t k = 0; k < pieces_.size() && k < nodes; ++k) {
            const auto piece = trim_value(pieces_[k]);
            if (piece.empty()) {
                s.node_sounds[k] = 0;
            } else if (const auto v = parse_i64(piece)) {
                s.node_sounds[k] = static_cast<std::uint8_t>(std::max<std::int64_t>(*v, 0) & 0xFF);
            }
        }
    }
    if (fields.size() > 9) {
        split(fields[9], '|', pieces_);
        for (std::size_t k = 0; k < pieces_.size() && k < nodes; ++k) {
            parse_hit_sample(pieces_[k], s.node_samples[k], false);
        }
    }
}

// Both sets are overwritten even when unreadable, while index, volume and name keep the target's
// values if their pieces are missing. "2:0:1:70:" gives Soft for both sets, since an addition set
// of 0 follows the normal one, with index 1, volume 70 and the file name unchanged.
void parse_hit_sample(std::string_view field, HitSample& target, bool banks_only) {
    // Only the first five pieces are read.
    std::array<std::string_view, 5> q;
    const std::size_t count = split_first(field, ':', q);
    const auto set_value = [](std::string_view text) -> std::optional<std::uint8_t> {
        const auto set = set_from_number(read_integer(text));
        if (!set) return std::nullopt;
        return static_cast<std::uint8_t>(*set);
    };
    target.normal_set = set_value(q[0]).value_or(inherit_set);
    target.addition_set = count >= 2 ? set_value(q[1]).value_or(target.normal_set) : target.normal_set;
    if (banks_only) return;
    if (count >= 3) target.custom_index = non_negative_i32(q[2]);
    if (count >= 4) target.volume = non_negative_i32(q[3]);
    if (count >= 5) {
        if (const auto name = trim_value(q[4]); !name.empty()) target.file_name = std::string(name);
    }
}

ResolvedSamples resolve_hit_samples(std::string_view text) {
    HitSampleReader reader;
    LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) reader.read_line(line);
    return std::move(reader).finish();
}

} // namespace tarnwick
