#pragma once
// The storyboard's notices to whoever watches the terminal: plain lines on stderr, not log records.

#include <cstdio>
#include <string>

namespace sablemere::storyboard {

// Writes `line` (which ends in its own newline) to stderr as it is.
inline void say(const std::string& line) { std::fputs(line.c_str(), stderr); }

} // namespace sablemere::storyboard
