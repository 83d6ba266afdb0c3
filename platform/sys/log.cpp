/*
 * Holds the one process-wide sink pointer and forwards records to it. The release store pairs with
 * the acquire loads, so a thread that sees a sink also sees what was set up before it was
 * installed.
 */
#include "platform/sys/log.hpp"

#include <atomic>

namespace lumo::log {
namespace {
std::atomic<Sink*> g_sink{nullptr};
}

void set_sink(Sink* sink) { g_sink.store(sink, std::memory_order_release); }

bool enabled(Level level, std::string_view target) {
    Sink* sink = g_sink.load(std::memory_order_acquire);
    return sink != nullptr && sink->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (Sink* sink = g_sink.load(std::memory_order_acquire)) sink->write(level, target, message);
}

} // namespace lumo::log
