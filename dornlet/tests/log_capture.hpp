/*
 * Catches log lines for as long as an object lives: construction installs it as the log sink and
 * destruction removes it. Each write is added to one list in order of arrival, which the queries
 * then search.
 */
#pragma once
// Records every log line of one test, with its level and target.

#include "platform/sys/log.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace dornlet::testing {

class LogCapture : public lumo::log::Sink {
public:
    struct Line {
        lumo::log::Level level;
        std::string target;
        std::string message;
    };

    LogCapture() { lumo::log::set_sink(this); }
    // Sets no sink at all instead of putting back an earlier one, so captures should not be
    // nested.
    ~LogCapture() override { lumo::log::set_sink(nullptr); }
    // Accepts each level, so that tests can also check for the least severe lines.
    bool enabled(lumo::log::Level, std::string_view) const override { return true; }
    void write(lumo::log::Level level, std::string_view target, std::string_view message) override {
        // The views are copied into strings, since their text need not outlive the call.
        lines.push_back({level, std::string(target), std::string(message)});
    }

    // Level, target and the whole message must match exactly; part of a message is not enough.
    bool has(lumo::log::Level level, std::string_view target, std::string_view message) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const Line& l) { return l.level == level && l.target == target && l.message == message; });
    }
    // The messages of one target, in order.
    std::vector<std::string> of(std::string_view target) const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.target == target) out.push_back(l.message);
        }
        return out;
    }

    std::vector<Line> lines;
};

} // namespace dornlet::testing
