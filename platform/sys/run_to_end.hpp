#pragma once
// Runs a short program to its end and keeps what it printed. Standard output and standard error
// are drained together (a child that fills one pipe while we wait on the other would hang both
// of us), each kept up to a byte cap, beyond which it is read and dropped so the child never
// blocks on a full pipe. At the deadline the child is killed and reaped; what it printed until
// then is kept. Standard input is /dev/null.

#include "platform/sys/child_process.hpp"
#include "platform/sys/error.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace lumo::sys {

struct RunLimits {
    std::size_t max_bytes = std::size_t{1} << 20; // kept per stream
    std::chrono::milliseconds deadline{10'000};
};

struct RunOutput {
    std::string out;
    std::string err;
    bool out_truncated = false;
    bool err_truncated = false;
    bool timed_out = false; // killed at the deadline; status is then the kill's
    ExitStatus status;
};

// Fails only when the program cannot be started or its pipes cannot be read.
Result<RunOutput> run_to_end(const std::vector<std::string>& argv, const RunLimits& limits = {});

} // namespace lumo::sys
