/*
 * Turns one sound into its share of a stereo block. For each output frame mix() has
 * step_to_position() bring frames a and b around the read position; fill() loads them through
 * pull(), from the shared buffer or from the stream's chunks. The interpolated frame is then
 * scaled by gain, fade and pan. Stopping, pausing and resuming work by changing the phase and the
 * fade, which mix() carries forward frame by frame. Phase Done is final: no call leads out of it.
 */
#include "platform/audio/voice.hpp"

#include "platform/audio/gain.hpp"

#include <algorithm>
#include <cmath>

namespace lumo::audio {

namespace {

double clamp_or(double v, double lo, double hi, double fallback) {
    // std::clamp hands NaN back unchanged, so it has to be caught first; infinities end at the
    // limits.
    if (std::isnan(v)) return fallback;
    return std::clamp(v, lo, hi);
}

double amplitude(double db) { return std::isnan(db) ? 1.0 : db_to_amplitude(db); }

std::int64_t to_frames(double seconds) {
    // Written as a negation so that NaN also gives frame 0. The cap below keeps huge or infinite
    // times within the integer range.
    if (!(seconds > 0)) return 0;
    return static_cast<std::int64_t>(std::llround(std::min(seconds, 1e9) * engine_rate));
}

Tween start_fade(const PlaySettings& settings) {
    if (!settings.fade_in_seconds || !(*settings.fade_in_seconds > 0)) return Tween(1.0);
    Tween fade(0.0);
    fade.set(1.0, *settings.fade_in_seconds, engine_rate);
    return fade;
}

} // namespace

Voice::Voice(std::uint64_t id, SoundData data, const PlaySettings& settings, std::shared_ptr<detail::VoiceState> state)
    : id_(id), data_(std::move(data)), state_(std::move(state)), loop_(settings.loop),
      seek_target_(std::max(0.0, settings.start_seconds)), gain_(amplitude(settings.gain_db)),
      rate_(clamp_or(settings.rate, min_rate, max_rate, 1.0)), pan_(clamp_or(settings.pan, -1, 1, 0)),
      fade_(start_fade(settings)) {
    // Sets the first frame to read, wrapped for a loop. The generation has no meaning for a buffer
    // in memory.
    seek(settings.start_seconds, 0);
}

// No seek is needed here: the stream is expected to deliver the start position's chunks under
// `generation`, and until the first frame arrives position_frames() answers from seek_target_.
Voice::Voice(std::uint64_t id, std::shared_ptr<StreamSource> stream, std::uint64_t generation, const PlaySettings& settings,
             std::shared_ptr<detail::VoiceState> state)
    : id_(id), stream_(std::move(stream)), state_(std::move(state)), generation_(generation), loop_(settings.loop),
      seek_target_(std::max(0.0, settings.start_seconds)), gain_(amplitude(settings.gain_db)),
      rate_(clamp_or(settings.rate, min_rate, max_rate, 1.0)), pan_(clamp_or(settings.pan, -1, 1, 0)),
      fade_(start_fade(settings)) {}

void Voice::stop(double seconds) {
    if (phase_ == Phase::Done) return;
    // A paused voice ends at once, because mix() does not advance its fade and a fade-out would
    // never finish.
    if (phase_ == Phase::Paused || !(seconds > 0)) {
        phase_ = Phase::Done;
        return;
    }
    fade_.set(0.0, seconds, engine_rate);
    phase_ = Phase::Fading;
    after_fade_ = After::Stop;
}

void Voice::pause(double seconds) {
    if (phase_ == Phase::Done || phase_ == Phase::Paused) return;
    // A stop under way wins: neither a later pause nor a resume can cancel it.
    if (phase_ == Phase::Fading && after_fade_ == After::Stop) return;
    fade_.set(0.0, seconds, engine_rate);
    // With no duration the fade has already jumped to 0, so there is nothing to wait for.
    if (!fade_.moving()) {
        phase_ = Phase::Paused;
        return;
    }
    phase_ = Phase::Fading;
    after_fade_ = After::Pause;
}

void Voice::resume(double seconds) {
    if (phase_ == Phase::Done) return;
    if (phase_ == Phase::Fading && after_fade_ == After::Stop) return;
    // The phase is Playing, not Fading, even while the level rises; otherwise mix() would take the
    // end of that rise for the end of a fade-out. The rise starts from the present level, so
    // resuming halfway through a pause does not click.
    phase_ = Phase::Playing;
    after_fade_ = After::Nothing;
    fade_.set(1.0, seconds, engine_rate);
}

void Voice::seek(double seconds, std::uint64_t generation) {
    seconds = std::isnan(seconds) ? 0.0 : std::max(0.0, seconds);
    seek_target_ = seconds;
    // Drops both interpolation frames and the end marks, so a voice in its last frame plays on
    // from the new place. The phase stays as it is: a paused voice remains paused.
    have_ = 0;
    ended_ = false;
    b_past_end_ = false;
    frac_ = 0;
    if (stream_) {
        generation_ = generation;
        chunk_offset_ = 0;
        return;
    }
    const auto frames = static_cast<std::int64_t>(data_ ? data_->size() / 2 : 0);
    next_index_ = to_frames(seconds);
    // Seeking to 2.5 s in a looping sound of 1 s starts at 0.5 s. Without a loop, an index past
    // the end makes the next pull() report the end.
    if (loop_ && frames > 0) next_index_ %= frames;
}

void Voice::set_gain(double db, double seconds) { gain_.set(amplitude(db), seconds, engine_rate); }
void Voice::set_rate(double rate, double seconds) { rate_.set(clamp_or(rate, min_rate, max_rate, 1.0), seconds, engine_rate); }
void Voice::set_pan(double pan, double seconds) { pan_.set(clamp_or(pan, -1, 1, 0), seconds, engine_rate); }

Voice::Pull Voice::pull(float& left, float& right, std::int64_t& index) {
    if (!stream_) {
        const auto frames = static_cast<std::int64_t>(data_ ? data_->size() / 2 : 0);
        if (next_index_ >= frames) {
            // The check for no frames keeps an empty or null buffer from being read when looping.
            if (!loop_ || frames == 0) return Pull::End;
            next_index_ = 0;  // the loop: the first frame follows the last with no gap
        }
        const float* frame = data_->data() + next_index_ * 2;
        left = frame[0];
        right = frame[1];
        index = next_index_++;
        return Pull::Frame;
    }
    while (true) {
        const StreamChunk* chunk = stream_->front();
        if (chunk == nullptr) return Pull::Starved;
        // Only chunks of the wanted generation are heard; those from before a seek are released
        // unread below.
        if (chunk->generation == generation_ && chunk_offset_ < chunk->frames) {
            left = chunk->data[chunk_offset_ * 2];
            right = chunk->data[chunk_offset_ * 2 + 1];
            index = chunk->first_frame + chunk_offset_;
            ++chunk_offset_;
            return Pull::Frame;
        }
        // Checked after the frames, so a last chunk that still carries sound is played out first.
        // The end mark of an older generation is ignored.
        if (chunk->generation == generation_ && chunk->end) return Pull::End;
        // Read through, or left over from before a seek.
        stream_->release();
        chunk_offset_ = 0;
    }
}

// Fills frames a and b; false when the stream has nothing yet (or the sound is over).
bool Voice::fill() {
    while (have_ < 2) {
        float left = 0;
        float right = 0;
        std::int64_t index = 0;
        bool past_end = false;
        if (ended_) {
            // The source ended with no frame in hand, so nothing is left to play. If frame a is
            // still held, a silent b is made up instead, and the last real frame runs down to
            // zero.
            if (have_ == 0) {
                phase_ = Phase::Done;
                return false;
            }
            index = a_index_ + 1;
            past_end = true;
        } else {
            const Pull got = pull(left, right, index);
            // A frame a already loaded is kept, and the next call goes on with b.
            if (got == Pull::Starved) return false;
            if (got == Pull::End) {
                ended_ = true;
                continue;
            }
        }
        if (have_ == 0) {
            a_[0] = left;
            a_[1] = right;
            a_index_ = index;
        } else {
            b_[0] = left;
            b_[1] = right;
            b_index_ = index;
            b_past_end_ = past_end;
        }
        ++have_;
    }
    return true;
}

// Moves frame a up to the read position; false while starved or once the sound is over.
bool Voice::step_to_position() {
    while (true) {
        if (!fill()) return false;
        if (frac_ < 1.0) return true;
        // The read position has reached the silence after the last frame, which ends the sound.
        if (b_past_end_) {
            phase_ = Phase::Done;
            return false;
        }
        a_[0] = b_[0];
        a_[1] = b_[1];
        a_index_ = b_index_;
        have_ = 1;
        // The fraction can exceed 1 at higher rates: 2.5 moves a up twice, refilling b each time,
        // and leaves 0.5.
        frac_ -= 1.0;
    }
}

double Voice::position_frames() const {
    if (have_ == 0) return seek_target_ * engine_rate;
    // Capped at one frame, so a starved voice does not report a position beyond the frames it has
    // received.
    return static_cast<double>(a_index_) + std::min(frac_, 1.0);
}

void Voice::mix(float* out, std::size_t frames, std::int64_t block_start_ns) {
    const double from = position_frames();
    for (std::size_t i = 0; i < frames; ++i) {
        if (phase_ == Phase::Paused || phase_ == Phase::Done) break;
        if (!step_to_position()) {
            if (phase_ == Phase::Done) break;
            continue;  // starved: silence, and the position waits for the stream
        }
        const double gain = gain_.value() * fade_.value();
        const double pan = pan_.value();
        // Pan only lowers the far side: at -0.5 the left stays at 1 and the right drops to 0.5,
        // while the centre leaves both at full level.
        const auto left_gain = static_cast<float>(gain * std::min(1.0, 1.0 - pan));
        const auto right_gain = static_cast<float>(gain * std::min(1.0, 1.0 + pan));
        const auto f = static_cast<float>(frac_);
        out[i * 2] += (a_[0] + (b_[0] - a_[0]) * f) * left_gain;
        out[i * 2 + 1] += (a_[1] + (b_[1] - a_[1]) * f) * right_gain;
        // Advanced after the frame is mixed, so the first frame uses the starting values. Starved
        // frames skip this part, which makes fades wait along with the position.
        frac_ += rate_.value();
        gain_.advance();
        rate_.advance();
        pan_.advance();
        fade_.advance();
        if (phase_ == Phase::Fading && !fade_.moving()) {
            phase_ = after_fade_ == After::Stop ? Phase::Done : Phase::Paused;
        }
    }
    const double to = position_frames();
    // The nominal length of the whole block, even if the voice ended or paused within it: 441
    // frames at 44100 Hz are 10,000,000 ns.
    const auto block_ns = static_cast<std::int64_t>(static_cast<double>(frames) * 1e9 / engine_rate);
    state_->publish(from / engine_rate, to / engine_rate, block_start_ns, block_ns);
    if (phase_ == Phase::Done) state_->mark_stopped();
}

} // namespace lumo::audio
