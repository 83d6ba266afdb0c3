#pragma once
// The sub-command registry of lumo-inspect. A sub-command prints one JSON document on standard
// output and returns the exit code; on bad input it prints the error on standard error and
// returns 1.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace inspect {

using Json = nlohmann::ordered_json;
using Args = std::span<const std::string>;
using Handler = int (*)(Args args);

struct Command {
    std::string_view name;
    std::string_view usage;
    Handler run;
};

// Defined as a static object in each sub-command's file.
struct Registration {
    Registration(std::string_view name, std::string_view usage, Handler run);
};

const std::vector<Command>& commands();

// Helpers shared by the sub-commands.
int print(const Json& document);             // writes the document and a newline; returns 0
int fail(std::string_view message);          // writes the message to stderr; returns 1
int usage(const Command& command);           // writes the usage line; returns 2
// Reads a whole file; false (with the reason in `error`) when it cannot be read.
bool read_file(const std::string& path, std::string& out, std::string& error);

// JSON has no NaN or infinity; such values print as null.
Json number(double value);
// An absent text prints as null.
Json optional_text(const std::optional<std::string>& text);
// Reads a size "WxH" whose sides are 1 to `max_side`.
bool parse_size(std::string_view text, std::uint32_t max_side, std::uint32_t& width, std::uint32_t& height);
double ms_since(std::chrono::steady_clock::time_point start);
// The lumo executable beside this tool: the program the control process would start.
std::string lumo_program();

// Reads a --mods value: osu!'s mod bits as a decimal number.
std::optional<std::uint32_t> parse_mods(std::string_view text);

struct FileAndMods {
    std::string file;
    std::uint32_t mods = 0;
};
// Reads the arguments "FILE [--mods BITS]" of `command`. On bad arguments it prints the usage or
// the reason and gives the exit code instead.
std::expected<FileAndMods, int> file_and_mods(Args args, std::string_view command);
} // namespace inspect
