#pragma once
// The one logger of each process. Every record that passes the filter becomes one line on
// standard error and, while the log file is on, the same line appended to lumo.log in the `log`
// folder of the application data folder. Each line reaches each destination with one write, so
// threads and the two processes (which share the file) never mix within a line.

#include "platform/sys/log.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::logging {

class Logger final : public log::Sink {
public:
    using Clock = std::chrono::system_clock::time_point (*)();

    explicit Logger(Clock clock = &std::chrono::system_clock::now) : clock_(clock) {}

    bool enabled(log::Level level, std::string_view target) const override;
    // Writes a record the facade has already let through.
    void write(log::Level level, std::string_view target, std::string_view message) override;
    // Filters, then writes.
    void log(log::Level level, std::string_view target, std::string_view message);
    // Writes are unbuffered: this only waits for a write to the file in progress.
    void flush() const;

private:
    Clock clock_;
};

// Once per process, before anything logs: reads LUMO_LOG (later calls keep the first reading)
// and installs the process's Logger.
void init();

// Opens (on) or closes (off) the log file, then logs the change. Opening may fail silently: the
// lines then go to standard error only.
void set_enabled(bool on);

// lumo.log in the `log` folder of the application data folder; none without that folder.
std::optional<std::filesystem::path> log_file_path();

// The whole text of the log file, also one an earlier run left; none when it is missing,
// unreadable or not UTF-8.
std::optional<std::string> current_log_file();
// The same, under the name the control panel's export uses.
inline std::optional<std::string> read_log_text() { return current_log_file(); }

} // namespace lumo::logging
