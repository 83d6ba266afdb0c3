/*
 * Puts the calling thread under SCHED_RR at priority 5 and ignores a refusal.
 */
#include "platform/audio/realtime.hpp"

#include <pthread.h>
#include <sched.h>

namespace lumo::audio {

void make_thread_realtime() {
    sched_param param{};
    param.sched_priority = 5;
    (void)pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

} // namespace lumo::audio
