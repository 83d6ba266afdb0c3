#include "native/soundtouch/tempo.hpp"

#include "native/soundtouch/st.h"

#include <algorithm>

namespace lumo::soundtouch {

TempoStream::TempoStream(std::uint32_t sample_rate, double tempo) : handle_(st_create()), scratch_(block_samples, 0.0f) {
    // Nothing else is set: the pitch stays, and the other settings keep SoundTouch's defaults.
    st_set_channels(handle_, 2);
    st_set_sample_rate(handle_, sample_rate);
    st_set_tempo(handle_, tempo);
}

TempoStream::~TempoStream() { st_destroy(handle_); }

void TempoStream::drain(std::vector<float>& out) {
    while (true) {
        const unsigned got = st_receive_samples(handle_, scratch_.data(), static_cast<unsigned>(block_frames));
        if (got == 0) return;
        out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(got) * 2);
    }
}

void TempoStream::put(std::span<const float> samples, std::vector<float>& out) {
    st_put_samples(handle_, samples.data(), static_cast<unsigned>(samples.size() / 2));
    drain(out);
}

void TempoStream::finish(std::vector<float>& out) {
    st_flush(handle_);
    drain(out);
}

std::vector<float> process_tempo(const float* samples, std::size_t count, std::uint32_t sample_rate, double tempo) {
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(static_cast<double>(count) / tempo) + 4096);
    TempoStream stream(sample_rate, tempo);
    for (std::size_t at = 0; at < count; at += block_samples) {
        stream.put({samples + at, std::min(block_samples, count - at)}, out);
    }
    stream.finish(out);
    return out;
}

} // namespace lumo::soundtouch
