#include "native/soundtouch/st.h"

#include <SoundTouch.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

#if defined(__SSE__)
// Debian's SoundTouch library is built with -ffast-math and so carries the start-up code that
// switches the loading thread to flushing denormal floats to zero (FTZ and DAZ). Every thread of
// a program that links it inherits that, and then reads and computes subnormal values as 0. Our
// static initialisers run after the library's, so this puts the IEEE behaviour back.
const bool ieee_floats_restored = [] {
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
    return true;
}();
#endif

} // namespace

struct StHandle {
    soundtouch::SoundTouch touch;
};

extern "C" {

StHandle* st_create(void) { return new StHandle(); }
void st_destroy(StHandle* handle) { delete handle; }
void st_set_channels(StHandle* handle, unsigned channels) { handle->touch.setChannels(channels); }
void st_set_sample_rate(StHandle* handle, unsigned rate) { handle->touch.setSampleRate(rate); }
void st_set_tempo(StHandle* handle, double tempo) { handle->touch.setTempo(tempo); }
void st_put_samples(StHandle* handle, const float* samples, unsigned frames) { handle->touch.putSamples(samples, frames); }
unsigned st_receive_samples(StHandle* handle, float* out, unsigned max_frames) {
    return handle->touch.receiveSamples(out, max_frames);
}
void st_flush(StHandle* handle) { handle->touch.flush(); }

} // extern "C"
