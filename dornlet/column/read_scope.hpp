#pragma once
// The allowance of one public read operation. A legacy file can make one cell read a whole
// sub-table, whose cells read further sub-tables and link lists, and any number of cells may
// share one of them; every such piece of work is counted against one budget proportional to the
// file's size, and sub-tables may nest only so deep. The first scope opened on a thread starts
// the operation; scopes opened inside it join it.

#include "dornlet/cluster/spec.hpp"
#include "dornlet/realm.hpp"

#include <optional>

namespace dornlet::read_scope {

// Deeper nesting than this is a header that leads back to itself.
constexpr int max_subtable_depth = 16;

class Scope {
public:
    explicit Scope(const Realm& realm);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool owner_ = false;
};

// Counts work against the operation in progress; there is always one inside a Scope.
FileResult<void> spend(std::uint64_t units);
Budget& budget();

// One level of sub-table nesting, left again when the guard goes.
class Nesting {
public:
    static FileResult<Nesting> enter();
    ~Nesting();
    Nesting(Nesting&& other) noexcept : active_(other.active_) { other.active_ = false; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    Nesting() = default;
    bool active_ = true;
};

} // namespace dornlet::read_scope
