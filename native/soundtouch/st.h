#pragma once
// The thin native interface over SoundTouch: one object per stream, float samples. These only
// forward to the library.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StHandle StHandle;

StHandle* st_create(void);
void st_destroy(StHandle* handle);
void st_set_channels(StHandle* handle, unsigned channels);
void st_set_sample_rate(StHandle* handle, unsigned rate);
void st_set_tempo(StHandle* handle, double tempo);
// `samples`: `frames` frames of interleaved values.
void st_put_samples(StHandle* handle, const float* samples, unsigned frames);
// Frames written to `out`, at most `max_frames`.
unsigned st_receive_samples(StHandle* handle, float* out, unsigned max_frames);
void st_flush(StHandle* handle);

#ifdef __cplusplus
}
#endif
