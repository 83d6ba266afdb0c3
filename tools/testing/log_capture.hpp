#pragma once
// Collects the log records written while it lives, for checks of warning and trace lines.

#include "platform/sys/log.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::testing {

class LogCapture final : public lumo::log::Sink {
public:
    struct Record {
        lumo::log::Level level;
        std::string target;
        std::string message;
    };

    LogCapture() { lumo::log::set_sink(this); }
    ~LogCapture() override { lumo::log::set_sink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every level of every target, trace included: the checks read the lines a filter would drop.
    bool enabled(lumo::log::Level, std::string_view) const override { return true; }

    void write(lumo::log::Level level, std::string_view target, std::string_view message) override {
        records.push_back({level, std::string(target), std::string(message)});
    }

    bool has(lumo::log::Level level, std::string_view target, std::string_view message) const {
        return std::any_of(records.begin(), records.end(), [&](const Record& r) {
            return r.level == level && r.target == target && r.message == message;
        });
    }
    std::size_t count(std::string_view message) const {
        return static_cast<std::size_t>(
            std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.message == message; }));
    }
    std::size_t count_starting(std::string_view prefix) const {
        return static_cast<std::size_t>(std::count_if(
            records.begin(), records.end(), [&](const Record& r) { return r.message.starts_with(prefix); }));
    }
    // The messages of one target, in order.
    std::vector<std::string> of(std::string_view target) const {
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.target == target) out.push_back(r.message);
        }
        return out;
    }

    std::vector<Record> records;
};

} // namespace lumo::testing
