/*
 * Turns queued commands into changes on the live voices, then mixes those voices into each output
 * block. render drives it all: it drains the command queue through apply, lets each voice mix into
 * the zeroed block, and passes the finished ones to retire. The first count_ slots of voices_ are
 * the live ones, in no fixed order.
 */
#include "platform/audio/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace lumo::audio {

// A voice sits in at most one place: a live slot, a stuck slot, the finished queue or a Play
// command still waiting. Other commands carry a null voice, which delete ignores.
Mixer::~Mixer() {
    for (std::size_t i = 0; i < count_; ++i) delete voices_[i];
    for (std::size_t i = 0; i < stuck_count_; ++i) delete stuck_[i];
    while (auto voice = finished_.pop()) delete *voice;
    while (auto command = commands_.pop()) delete command->voice;
}

Voice* Mixer::take_finished() {
    const auto voice = finished_.pop();
    return voice ? *voice : nullptr;
}

Voice* Mixer::find(std::uint64_t id) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (voices_[i]->id() == id) return voices_[i];
    }
    return nullptr;
}

void Mixer::apply(const Command& c) {
    if (c.kind == Command::Kind::Play) {
        if (count_ < voices_.size()) {
            voices_[count_++] = c.voice;
        } else if (!finished_.push(c.voice)) {
            // The program keeps the count below the cap, so this is a fault of its own; the
            // voice is kept to be handed back later rather than freed here.
            if (stuck_count_ < stuck_.size()) stuck_[stuck_count_++] = c.voice;
        }
        return;
    }
    Voice* voice = find(c.id);
    if (voice == nullptr) return;  // it ended meanwhile
    switch (c.kind) {
    case Command::Kind::Stop: voice->stop(c.seconds); break;
    case Command::Kind::Pause: voice->pause(c.seconds); break;
    case Command::Kind::Resume: voice->resume(c.seconds); break;
    case Command::Kind::Seek: voice->seek(c.value, c.generation); break;
    case Command::Kind::Gain: voice->set_gain(c.value, c.seconds); break;
    case Command::Kind::Rate: voice->set_rate(c.value, c.seconds); break;
    case Command::Kind::Pan: voice->set_pan(c.value, c.seconds); break;
    case Command::Kind::Play: break;
    }
}

// The last live voice fills the gap: retiring slot 1 of 4 moves slot 3 into it and leaves count_
// at 3. If the slot is itself the last one, it is simply cleared.
void Mixer::retire(std::size_t slot) {
    Voice* voice = voices_[slot];
    voices_[slot] = voices_[--count_];
    voices_[count_] = nullptr;
    if (!finished_.push(voice) && stuck_count_ < stuck_.size()) stuck_[stuck_count_++] = voice;
}

void Mixer::render(std::span<float> out, std::int64_t block_start_ns) {
    while (stuck_count_ > 0 && finished_.push(stuck_[stuck_count_ - 1])) --stuck_count_;
    while (auto command = commands_.pop()) apply(*command);
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / 2;
    for (std::size_t i = 0; i < count_;) {
        Voice* voice = voices_[i];
        voice->mix(out.data(), frames, block_start_ns);
        if (voice->done()) {
            // The slot now holds the former last voice, not yet mixed, so i stays put; stepping on
            // would leave that voice out of this block.
            retire(i);
        } else {
            ++i;
        }
    }
    // A broken source must never reach the device as a burst of noise.
    for (float& v : out) {
        if (!std::isfinite(v)) v = 0.0f;
    }
}

bool Mixer::idle() const {
    if (!commands_.empty()) return false;
    for (std::size_t i = 0; i < count_; ++i) {
        if (voices_[i]->audible()) return false;
    }
    return true;
}

} // namespace lumo::audio
