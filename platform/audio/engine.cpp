/*
 * Carries sounds and changes from the program's threads to the mixer, and positions back. Playing
 * builds a voice and a state shared with the handle; Control queues the voice as a command and
 * wakes the output. Handles send later changes through the same Control, naming the sound by id.
 * Voices the mixer has finished with are deleted during later calls into Control, while positions
 * come back through VoiceState without a lock.
 */
#include "platform/audio/engine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumo::audio {

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace detail {

void VoiceState::publish(double from_seconds, double to_seconds, std::int64_t block_start_ns, std::int64_t block_ns) {
    // One writer (the mixer): an odd sequence number marks a write in progress.
    const auto seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the values: a reader that sees any new value also sees the
    // changed number and tries again.
    std::atomic_thread_fence(std::memory_order_release);
    from_.store(from_seconds, std::memory_order_relaxed);
    to_.store(to_seconds, std::memory_order_relaxed);
    start_ns_.store(block_start_ns, std::memory_order_relaxed);
    // At least 1, since position divides by the span.
    span_ns_.store(std::max<std::int64_t>(block_ns, 1), std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
}

// Rereads until the sequence number is even and the same before and after, so all four values come
// from one publish.
double VoiceState::position(std::int64_t now) const {
    while (true) {
        const auto before = seq_.load(std::memory_order_acquire);
        const double from = from_.load(std::memory_order_relaxed);
        const double to = to_.load(std::memory_order_relaxed);
        const auto start = start_ns_.load(std::memory_order_relaxed);
        const auto span = span_ns_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) != 0 || seq_.load(std::memory_order_relaxed) != before) continue;
        // A loop that wrapped within the block, or a seek: no motion to spread over it.
        if (to < from) return to;
        // A block going from 10.00 s to 10.01 s over 10 ms, asked 4 ms after its start, gives
        // 10.004 s. Before the start the answer stays at from, after the end at to.
        const double part = std::clamp(static_cast<double>(now - start) / static_cast<double>(span), 0.0, 1.0);
        return from + (to - from) * part;
    }
}

bool Control::send(const Command& command) {
    const std::lock_guard lock(mutex_);
    if (mixer_ == nullptr) return false;
    reap_locked();
    const bool sent = mixer_->send(command);
    if (sent) output_->wake();
    return sent;
}

Result<void> Control::play(std::unique_ptr<Voice> voice) {
    const std::lock_guard lock(mutex_);
    if (mixer_ == nullptr) return fail("the audio engine has stopped");
    // Reaping first keeps sounds that are already over from counting against the limit.
    reap_locked();
    if (live_ >= max_sounds) return fail(fmt::format("too many sounds at once ({})", max_sounds));
    if (!mixer_->send(Command{.kind = Command::Kind::Play, .id = voice->id(), .voice = voice.get()})) {
        return fail("the mixer does not take commands");
    }
    // The command holds a raw pointer, so ownership is given up only once the send succeeded; on
    // refusal the unique_ptr still frees the voice. Reaping needs the same lock, so even a voice
    // that ends at once cannot be deleted before this line.
    voice.release();
    ++live_;
    output_->wake();
    return {};
}

std::uint64_t Control::next_id() {
    const std::lock_guard lock(mutex_);
    return ++last_id_;
}

std::size_t Control::live() {
    const std::lock_guard lock(mutex_);
    reap_locked();
    return live_;
}

// Needs mutex_ held and mixer_ set. Each voice handed back lowers live_ by one, matching the
// increment in play.
void Control::reap_locked() {
    while (Voice* voice = mixer_->take_finished()) {
        delete voice;
        --live_;
    }
}

// Taking the lock lets a send in progress finish before the pointers are cleared; handles that
// outlive the engine then find null. A second call is harmless.
void Control::close() {
    const std::lock_guard lock(mutex_);
    if (mixer_ != nullptr) reap_locked();
    mixer_ = nullptr;
    output_ = nullptr;
}

} // namespace detail

void SoundHandle::stop(double transition) const {
    if (control_) control_->send({.kind = Command::Kind::Stop, .id = id_, .seconds = transition});
}
void SoundHandle::pause(double transition) const {
    if (control_) control_->send({.kind = Command::Kind::Pause, .id = id_, .seconds = transition});
}
void SoundHandle::resume(double transition) const {
    if (control_) control_->send({.kind = Command::Kind::Resume, .id = id_, .seconds = transition});
}
void SoundHandle::seek(double seconds) const {
    if (!control_) return;
    // The stream gets the request first, because the command must carry the generation it returns;
    // a sound without a stream sends 0.
    const std::uint64_t generation = stream_ ? stream_->request(seconds, loop_) : 0;
    control_->send({.kind = Command::Kind::Seek, .id = id_, .value = seconds, .generation = generation});
}
void SoundHandle::set_gain(double db, double transition) const {
    if (control_) control_->send({.kind = Command::Kind::Gain, .id = id_, .value = db, .seconds = transition});
}
void SoundHandle::set_rate(double rate, double transition) const {
    if (control_) control_->send({.kind = Command::Kind::Rate, .id = id_, .value = rate, .seconds = transition});
}
void SoundHandle::set_pan(double pan, double transition) const {
    if (control_) control_->send({.kind = Command::Kind::Pan, .id = id_, .value = pan, .seconds = transition});
}
double SoundHandle::position() const { return state_ ? state_->position(now_ns()) : 0.0; }
bool SoundHandle::stopped() const { return !state_ || state_->stopped(); }

Result<StreamingSound> StreamingSound::open(const std::filesystem::path& path) {
    auto reader = AudioReader::open(path, engine_rate);
    if (!reader) return std::unexpected(reader.error());
    return StreamingSound(std::make_unique<StreamSource>(std::move(*reader)));
}

Result<std::unique_ptr<Engine>> Engine::start(std::unique_ptr<Output> output) {
    std::unique_ptr<Engine> engine(new Engine());
    engine->name_ = output->name();
    engine->mixer_ = std::make_unique<Mixer>();
    engine->output_ = std::move(output);
    // Handles share ownership of the Control, which may therefore outlive the engine, while it
    // holds the mixer and output only as plain pointers.
    engine->control_ = std::make_shared<detail::Control>(*engine->mixer_, *engine->output_);
    if (auto started = engine->output_->start(*engine->mixer_); !started) {
        engine->control_->close();
        return std::unexpected(started.error());
    }
    return engine;
}

Engine::~Engine() {
    // The order matters: handles are cut off first, then the output stops pulling blocks, and only
    // then does the mixer it pulls from go.
    if (control_) control_->close();
    output_.reset();  // no more blocks are pulled from here on
    mixer_.reset();
}

Result<SoundHandle> Engine::play(SoundData data, const PlaySettings& settings) {
    if (!data) return fail("no sound data");
    auto state = std::make_shared<detail::VoiceState>();
    // Equal ends make the position stand still at the start point, so a handle asked before the
    // first mixed block reads that instead of 0. A negative start counts as 0.
    state->publish(std::max(0.0, settings.start_seconds), std::max(0.0, settings.start_seconds), now_ns(), 1);
    const auto id = control_->next_id();
    auto voice = std::make_unique<Voice>(id, std::move(data), settings, state);
    if (auto sent = control_->play(std::move(voice)); !sent) return std::unexpected(sent.error());
    return SoundHandle(control_, state, id);
}

Result<SoundHandle> Engine::play(StreamingSound sound, const PlaySettings& settings) {
    if (!sound.source_) return fail("no stream");
    auto state = std::make_shared<detail::VoiceState>();
    state->publish(std::max(0.0, settings.start_seconds), std::max(0.0, settings.start_seconds), now_ns(), 1);
    const auto id = control_->next_id();
    // The decoder starts filling before the mixer first looks, so the sound starts sooner.
    const auto generation = sound.source_->request(settings.start_seconds, settings.loop);
    // Shared from here on: the voice plays from the source, and the handle keeps it to request
    // seeks.
    std::shared_ptr<StreamSource> source = std::move(sound.source_);
    auto voice = std::make_unique<Voice>(id, source, generation, settings, state);
    if (auto sent = control_->play(std::move(voice)); !sent) return std::unexpected(sent.error());
    return SoundHandle(control_, state, id, std::move(source), settings.loop);
}

std::size_t Engine::sound_count() const { return control_->live(); }

} // namespace lumo::audio
