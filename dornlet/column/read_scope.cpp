/*
 * Keeps one budget and one nesting depth per thread. The outermost Scope creates them and its
 * destructor clears them, so spend, budget and Nesting::enter need a live Scope on the calling
 * thread.
 */
#include "dornlet/column/read_scope.hpp"

#include <fmt/format.h>

namespace dornlet::read_scope {
namespace {

struct State {
    Budget budget;
    int depth = 0;
};

thread_local std::optional<State> current;

} // namespace

Scope::Scope(const Realm& realm) {
    if (current) return;
    current.emplace(State{Budget::for_file(realm), 0});
    owner_ = true;
}

Scope::~Scope() {
    if (owner_) current.reset();
}

FileResult<void> spend(std::uint64_t units) { return budget().spend(units); }

Budget& budget() { return current->budget; }

FileResult<Nesting> Nesting::enter() {
    if (current->depth >= max_subtable_depth) {
        return invalid(fmt::format("sub-tables nested deeper than {} levels", max_subtable_depth));
    }
    ++current->depth;
    return Nesting();
}

Nesting::~Nesting() {
    // A moved-from guard is inactive, so each level is subtracted once.
    if (active_ && current) --current->depth;
}

} // namespace dornlet::read_scope
