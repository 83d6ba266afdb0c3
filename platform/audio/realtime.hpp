#pragma once
// Asks for real-time scheduling of the calling thread (the mixer's), at a low real-time
// priority. Where the system refuses (an ordinary user without a real-time allowance) the thread
// simply keeps its normal priority, and the output's buffer covers the odd late block.

namespace lumo::audio {

void make_thread_realtime();

} // namespace lumo::audio
