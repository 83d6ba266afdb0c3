/*
 * Builds one list of cursor frames, sorted by time, by playing the objects in order, then flattens
 * it into replay frames. For each object approach_for picks where the cursor arrives, move_to
 * fills the way there, choose_key settles the key, and follow traces a slider or spinner until the
 * release. These steps share the list and read what the earlier ones left in it, so their order
 * matters. Objects may overlap: choose_key then rewrites frames already made for later times.
 */
#include "quillon/autoplay.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::autoplay {
namespace {

using tarnwick::Vec2;

// 1000 / 60, the milliseconds between frames at sixty frames a second.
constexpr double frame_step = 16.666666666666668;
constexpr Vec2 spin_centre{256.0f, 192.0f};
constexpr float spin_radius = 50.0f;
// Below this gap between one object's last frame and the next start, presses alternate keys.
constexpr double stream_gap = 266.0;

enum class AutoKey { Key1, Key2, Up };

struct AutoFrame {
    double time;
    Vec2 position;
    AutoKey key;
    bool release;
};

enum class Easing { Out, In };

// Both curves map 0 to 0 and 1 to 1. Halfway in time, Out has covered 0.75 of the way and In 0.25.
double ease(Easing easing, double u) { return easing == Easing::Out ? u * (2.0 - u) : u * u; }

Vec2 mix(Vec2 from, Vec2 to, float e) { return from * (1.0f - e) + to * e; }

// The same shift on both axes: stack height 2 at scale 1 gives -12.8.
Vec2 stack_offset(const tarnwick::HitObject& object) {
    const float o = static_cast<float>(object.stack_height) * object.scale * -6.4f;
    return {o, o};
}

// Keeps the frames sorted by time, which the binary searches here and in choose_key rely on. Code
// working through all() may erase frames or change their position and key, but must leave their
// times alone.
class Frames {
public:
    // After every frame at or before `time`, so equal times keep the order they were made in.
    void insert(AutoFrame frame) {
        const auto at = std::upper_bound(frames_.begin(), frames_.end(), frame.time,
                                         [](double t, const AutoFrame& f) { return t < f.time; });
        frames_.insert(at, frame);
    }
    // The latest frame in time, not necessarily the one inserted last. The list must not be empty;
    // generate puts in a starting frame before anything else.
    AutoFrame& last() { return frames_.back(); }
    std::size_t size() const { return frames_.size(); }
    std::vector<AutoFrame>& all() { return frames_; }

private:
    std::vector<AutoFrame> frames_;
};

struct Approach {
    Vec2 target;
    Easing easing;
    float direction;  // spinners only
};

// A circle or slider is approached at its stacked position. A spinner is entered on its circle, at
// a point that depends on where the cursor comes from.
Approach approach_for(const tarnwick::HitObject& object, Vec2 from) {
    if (!object.spinner()) return {object.stacked_position(), Easing::Out, 1.0f};
    const Vec2 n = spin_centre - from;
    const float d = n.length();
    if (d > spin_radius) {
        // Enter the spin circle along a tangent.
        const float a = std::asin(spin_radius / d);
        const Vec2 r{std::cos(a) * n.x - std::sin(a) * n.y, std::sin(a) * n.x + std::cos(a) * n.y};
        const float r_length = r.length();
        const Vec2 unit = r_length == 0.0f ? Vec2{} : r / r_length;
        // The tangent's length follows from Pythagoras: from 130 away with radius 50 the cursor
        // travels sqrt(16900 - 2500) = 120.
        return {from + unit * std::sqrt(d * d - spin_radius * spin_radius), Easing::In, -1.0f};
    }
    // From inside the circle, move straight outwards from the centre through the cursor to the
    // rim.
    if (d > 0.0f) return {spin_centre - n * (spin_radius / d), Easing::Out, 1.0f};
    // At the exact centre there is no direction to follow, so take the rim point with y = 192 -
    // 50.
    return {Vec2{256.0f, 142.0f}, Easing::Out, 1.0f};
}

// The key stays down a little past the end: a circle at 2000 is released at 2050. choose_key
// clears frames up to this same time, so both must use one rule.
double release_time(const tarnwick::HitObject& object) { return object.end_time + (object.spinner() ? 51.0 : 50.0); }

// Moves the cursor to the object; returns the gap that decides whether this press continues a
// stream, or a negative gap when the last frame already lies past the object's start.
double move_to(Frames& frames, const tarnwick::HitObject& object, const Approach& approach, double move_lead) {
    // A copy, because the inserts below may reallocate the list.
    const AutoFrame last = frames.last();
    const double start = object.start_time;
    const double lead_start = start - move_lead;

    double anchor = last.time;
    Vec2 from = last.position;
    double gap = 0.0;
    // With time to spare, a copy of the last frame holds the cursor still until the lead begins.
    // With a lead of 500, a last frame at 1000 and a start at 3000, it waits until 2500 and the
    // gap is 500.
    if (lead_start > last.time) {
        frames.insert({lead_start, last.position, last.key, last.release});
        anchor = lead_start;
        gap = start - lead_start;
    } else {
        gap = start - last.time;
        if (gap < 0.0) return gap;
        auto& all = frames.all();
        // The earlier frame must lie before the start, which keeps the divisor below positive.
        // With frames at 1000 and 1050 and a start at 1200, u is 0.25, and easing Out moves the
        // release frame 0.4375 of the way.
        if (all.size() >= 2 && last.release && all[all.size() - 2].time < start) {
            // The cursor left the previous object at its release: bend that frame towards the
            // new target so the path does not stop dead.
            const double before = all[all.size() - 2].time;
            const double u = std::clamp((last.time - before) / (start - before), 0.0, 1.0);
            const auto e = static_cast<float>(ease(approach.easing, u));
            all.back().position = mix(last.position, approach.target, e);
            from = all.back().position;
        }
    }

    for (int k = 1;; ++k) {
        // Counted from the anchor instead of added up, so rounding errors do not accumulate. If
        // the anchor equals the start the loop ends at once, before the division by their
        // difference.
        const double t = anchor + k * frame_step;
        if (!(t < start)) break;
        const double u = std::clamp((t - anchor) / (start - anchor), 0.0, 1.0);
        const auto e = static_cast<float>(ease(approach.easing, u));
        frames.insert({std::floor(t), mix(from, approach.target, e), last.key, false});
    }
    return gap;
}

// An even streak presses Key1, an odd one Key2, unless that key is already down at the start; a
// held key cannot be pressed anew, so the other one is taken.
AutoKey choose_key(Frames& frames, const tarnwick::HitObject& object, unsigned press_streak) {
    AutoKey key = press_streak % 2 == 0 ? AutoKey::Key1 : AutoKey::Key2;
    auto& all = frames.all();
    const double start = object.start_time;
    const auto after_start = std::upper_bound(all.begin(), all.end(), start,
                                              [](double t, const AutoFrame& f) { return t < f.time; });
    if (after_start == all.begin()) return key;
    // The latest frame at or before the start tells what is held at that moment.
    const AutoKey held = (after_start - 1)->key;
    if (held == AutoKey::Up) return key;
    if (held == key) key = key == AutoKey::Key1 ? AutoKey::Key2 : AutoKey::Key1;

    // An earlier, longer object is still being played: drop its frames up to this release and
    // carry on with the new key.
    const double release = release_time(object);
    const auto first = after_start;
    const auto past_release = std::upper_bound(first, all.end(), release,
                                               [](double t, const AutoFrame& f) { return t < f.time; });
    const auto kept = all.erase(first, past_release);
    for (auto it = kept; it != all.end(); ++it) {
        // The final frame keeps its own key unless it holds the old one, so a closing release
        // stays Up. If a long object is released at 5050 and a circle at 3000 interrupts it,
        // frames after 3000 up to 3050 go, later ones take the new key, and 5050 still lets go.
        if (it + 1 != all.end() || it->key == held) it->key = key;
    }
    return key;
}

// Adds the frames between press and release and returns the position for the release frame. A
// circle needs none in between.
Vec2 follow(Frames& frames, const tarnwick::HitObject& object, const Approach& approach, AutoKey key) {
    const double start = object.start_time;
    const Vec2 offset = stack_offset(object);
    if (const auto* slider = object.slider()) {
        for (int k = 1;; ++k) {
            const double t = k * frame_step;
            if (!(t < slider->duration)) break;
            const double total = static_cast<double>(slider->span_count) * (t / slider->duration);
            double frac = std::fmod(total, 1.0);
            // Odd spans run backwards. With two spans over 1000 ms, t = 600 gives total 1.2, so
            // the fraction 0.2 becomes 0.8 of the path.
            if (static_cast<std::uint64_t>(std::floor(total)) % 2 == 1) frac = 1.0 - frac;
            frames.insert({start + t, slider->path.position_at(frac) + object.position + offset, key, false});
        }
        // The steps stop short of the end, so the exact end position gets its own frame.
        frames.insert({object.end_time, object.end_position + offset, key, false});
        return object.end_position + offset;
    }
    if (object.spinner()) {
        const Vec2 from_centre = approach.target - spin_centre;
        // Start turning from the rim point where the approach arrived, so the cursor does not
        // jump.
        float theta = from_centre == Vec2{} ? 0.0f : std::atan2(from_centre.y, from_centre.x);
        auto point = [&theta] { return spin_centre + Vec2{std::cos(theta), std::sin(theta)} * spin_radius; };
        double previous = start;
        for (int k = 1;; ++k) {
            const double t = start + k * frame_step;
            if (!(t < object.end_time)) break;
            // 0.05 radians per millisecond, about 0.83 per frame; the sign of direction sets the
            // sense of rotation.
            theta += static_cast<float>(t - previous) * approach.direction * 0.05f;
            frames.insert({std::floor(t), point(), key, false});
            previous = t;
        }
        // The remainder, shorter than or equal to a full step, brings the angle to the exact end
        // time.
        theta += static_cast<float>(object.end_time - previous) * approach.direction * 0.05f;
        frames.insert({object.end_time, point(), key, false});
        return point();
    }
    return object.end_position + offset;
}

} // namespace

std::vector<ReplayFrame> generate(std::span<const tarnwick::HitObject> objects, double preempt) {
    if (objects.empty()) return {};
    // An approach time of 600 leaves 500 for moving; one below 100 leaves no lead.
    const double move_lead = std::max(preempt - 100.0, 0.0);

    Frames frames;
    // Gives last() a frame to return for the first object, with both keys up.
    frames.insert({objects.front().start_time - 1500.0, Vec2{256.0f, 500.0f}, AutoKey::Up, false});
    unsigned press_streak = 0;

    for (const auto& object : objects) {
        // A spinner that needs no spins gets no frames and leaves the streak as it was.
        if (const auto* spinner = object.spinner(); spinner && spinner->spins_required == 0) continue;

        const Approach approach = approach_for(object, frames.last().position);
        const double gap = move_to(frames, object, approach, move_lead);
        // A negative gap, meaning overlap, resets the streak just as a long pause does.
        press_streak = gap >= 0.0 && gap < stream_gap ? press_streak + 1 : 0;

        const AutoKey key = choose_key(frames, object, press_streak);
        // Inserted only after choose_key, which would otherwise find this press and take its key
        // as already held.
        frames.insert({object.start_time, approach.target, key, false});
        const Vec2 end = follow(frames, object, approach, key);

        const double release = release_time(object);
        // When an earlier object outlasts this one, its later frames carry the key on and end with
        // their own release.
        if (release >= frames.last().time) frames.insert({release, end, AutoKey::Up, true});
    }

    std::vector<ReplayFrame> out;
    out.reserve(frames.size());
    for (const auto& f : frames.all()) {
        // Up becomes neither key pressed; the release mark served only move_to and is dropped.
        out.push_back({f.time, f.position.x, f.position.y, f.key == AutoKey::Key1, f.key == AutoKey::Key2, false});
    }
    return out;
}

} // namespace quillon::autoplay
