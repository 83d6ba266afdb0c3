/*
 * Plays the mix through a PulseAudio stream and rests the stream when there is nothing to hear.
 * open returns a corked stream that yields silence until start supplies the mixer; from then on
 * the server's requests reach write, which renders straight into the stream's own buffer. After
 * enough idle frames write corks the stream, and wake uncorks it. The two sides agree through
 * wake_seq_ and corked_, while the loop's lock guards the other changing fields.
 */
#include "platform/audio/pulse_output.hpp"

#include "platform/audio/realtime.hpp"

#include <fmt/format.h>

#include <cstring>
#include <span>
#include <thread>

namespace lumo::audio {

namespace {
constexpr pa_sample_spec stream_spec{PA_SAMPLE_FLOAT32LE, engine_rate, 2};
constexpr pa_usec_t buffer_usec = 40'000;
constexpr pa_usec_t request_usec = 10'000;
constexpr auto open_timeout = std::chrono::seconds(2);
} // namespace

Result<std::unique_ptr<PulseOutput>> PulseOutput::open(const std::optional<std::string>& sink) {
    auto connection = PulseConnection::connect("Lumo", open_timeout);
    if (!connection) return std::unexpected(connection.error());
    std::unique_ptr<PulseOutput> out(new PulseOutput());
    out->connection_ = std::move(*connection);
    pa_threaded_mainloop_set_name(out->connection_->loop(), "audio-mixer");

    const PulseLock lock(out->connection_->loop());
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    out->stream_ = pa_stream_new(out->connection_->context(), "Lumo", &stream_spec, &map);
    if (out->stream_ == nullptr) return fail(fmt::format("cannot create a stream: {}", out->connection_->error_text()));
    pa_stream_set_write_callback(out->stream_, &PulseOutput::write_requested, out.get());

    pa_buffer_attr attr{};
    // An all-ones value leaves a field to the server; only the target fill and the smallest
    // request are fixed here.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(buffer_usec, &stream_spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(request_usec, &stream_spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Silence is written until the buffer holds nothing else, then the stream rests.
    out->cork_after_frames_ = 2 * attr.tlength / pa_frame_size(&stream_spec);
    // Starting corked matches corked_ being true from the outset, so the first wake is what starts
    // playback.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(out->stream_, sink ? sink->c_str() : nullptr, &attr, flags, nullptr, nullptr) < 0) {
        return fail(fmt::format("cannot open a stream on {}: {}", sink.value_or("the default sink"), out->connection_->error_text()));
    }
    const auto deadline = std::chrono::steady_clock::now() + open_timeout;
    while (true) {
        const auto state = pa_stream_get_state(out->stream_);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) {
            return fail(fmt::format("cannot open a stream on {}: {}", sink.value_or("the default sink"), out->connection_->error_text()));
        }
        if (std::chrono::steady_clock::now() >= deadline) return fail("the sound server does not open the stream");
        // The loop's thread needs the lock to move the stream's state on. It is taken back before
        // the next look, because the PulseLock above will release it.
        pa_threaded_mainloop_unlock(out->connection_->loop());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pa_threaded_mainloop_lock(out->connection_->loop());
    }
    return out;
}

PulseOutput::~PulseOutput() {
    if (connection_ && stream_ != nullptr) {
        const PulseLock lock(connection_->loop());
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        mixer_ = nullptr;
    }
    // The block above has given up the lock, which must be free when the connection's destructor
    // stops the loop's thread.
    connection_.reset();
}

Result<void> PulseOutput::start(Mixer& mixer) {
    const PulseLock lock(connection_->loop());
    mixer_ = &mixer;
    return {};
}

std::uint32_t PulseOutput::stream_index() const {
    const PulseLock lock(connection_->loop());
    return pa_stream_get_index(stream_);
}

// The counter rises before corked_ is read, while write sets corked_ before it reads the counter
// again. Whichever way the threads interleave, at least one side notices the other and uncorks the
// stream.
void PulseOutput::wake() {
    wake_seq_.fetch_add(1);
    // Only the idle-to-busy step takes the loop's lock, and the loop's thread holds it only
    // briefly while the stream rests.
    if (!corked_.load()) return;
    const PulseLock lock(connection_->loop());
    if (!corked_.load() || stream_ == nullptr) return;
    corked_.store(false);
    idle_frames_ = 0;
    pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
    // Nobody waits for the answer; releasing the handle does not cancel the request.
    if (op != nullptr) pa_operation_unref(op);
}

void PulseOutput::write_requested(pa_stream*, std::size_t bytes, void* self) { static_cast<PulseOutput*>(self)->write(bytes); }

void PulseOutput::write(std::size_t bytes) {
    if (!realtime_asked_) {
        // The callbacks run on the loop's own thread: the mixer's thread is that one.
        make_thread_realtime();
        realtime_asked_ = true;
    }
    // Read before any rendering, so a wake during the loop shows up as a changed counter below.
    const auto seen = wake_seq_.load();
    const std::size_t frame_size = pa_frame_size(&stream_spec);
    while (bytes >= frame_size) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
        // The room offered may be larger or smaller than asked. It is cut to whole frames of 8
        // bytes, so 4100 bytes become 4096.
        size = std::min(size, bytes) / frame_size * frame_size;
        if (size == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        std::span<float> block(static_cast<float*>(data), size / sizeof(float));
        if (mixer_ != nullptr) {
            mixer_->render(block, now_ns());
        } else {
            std::memset(data, 0, size);
        }
        pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= size;
        idle_frames_ = mixer_ == nullptr || mixer_->idle() ? idle_frames_ + size / frame_size : 0;
    }
    // The limit is twice the 40 ms target, so 80 ms of unbroken idleness must be written first:
    // eight chunks in a row if each is 10 ms. One busy chunk starts the count again.
    if (idle_frames_ >= cork_after_frames_ && !corked_.load()) {
        corked_.store(true);
        pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr);
        if (op != nullptr) pa_operation_unref(op);
        // A command that came while deciding would otherwise wait for the next one.
        if (wake_seq_.load() != seen && mixer_ != nullptr && !mixer_->idle()) {
            corked_.store(false);
            idle_frames_ = 0;
            op = pa_stream_cork(stream_, 0, nullptr, nullptr);
            if (op != nullptr) pa_operation_unref(op);
        }
    }
}

} // namespace lumo::audio
