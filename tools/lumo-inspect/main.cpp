/*
 * Keeps the list of sub-commands, runs the one named on the command line and holds the helpers
 * they share. Registration objects in the command files fill the list while globals are
 * initialised, so main finds it ready and only has to look up the name. A handler's return value
 * becomes the exit code: print gives 0, fail 1 and usage 2. Results go to standard output and
 * messages to standard error, so the JSON can be piped on its own.
 */
#include "tools/lumo-inspect/command.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace inspect {
namespace {
// Being local to the function, the list is built on first use, whichever file registers first.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}
} // namespace

Registration::Registration(std::string_view name, std::string_view usage, Handler run) {
    registry().push_back({name, usage, run});
}

const std::vector<Command>& commands() { return registry(); }

int print(const Json& document) {
    // The replace handler swaps invalid UTF-8, as a file name may hold, for the replacement
    // character; the default handler would throw.
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

int fail(std::string_view message) {
    std::cerr << "lumo-inspect: " << message << '\n';
    return 1;
}

int usage(const Command& command) {
    std::cerr << "usage: lumo-inspect " << command.name << ' ' << command.usage << '\n';
    return 2;
}

// out is assigned only on success. An empty file succeeds with empty text, since only a real read
// error sets bad().
bool read_file(const std::string& path, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    out = std::move(buffer).str();
    return true;
}

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// "1280x720" splits at the x into 1280 and 720, each from 1 to max_side inclusive. On false, width
// or height may already have been overwritten.
bool parse_size(std::string_view text, std::uint32_t max_side, std::uint32_t& width, std::uint32_t& height) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto side = [max_side](std::string_view t, std::uint32_t& out) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc{} && end == t.data() + t.size() && out >= 1 && out <= max_side;
    };
    return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The lumo program is expected beside this one; if the link cannot be read, the bare name is
// returned.
std::string lumo_program() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("lumo") : (self.parent_path() / "lumo").string();
}

// Decimal only: "0x40" stops at the x and gives nothing, as does empty text.
std::optional<std::uint32_t> parse_mods(std::string_view text) {
    std::uint32_t bits = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bits);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return bits;
}

// The error value is an exit code whose message, if there is one, is already printed, so a caller
// just returns it.
std::expected<FileAndMods, int> file_and_mods(Args args, std::string_view command) {
    FileAndMods out;
    bool have_file = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mods" && i + 1 < args.size()) {
            const auto bits = parse_mods(args[++i]);
            if (!bits) return std::unexpected(fail("--mods takes a decimal number of mod bits, not " + args[i]));
            out.mods = *bits;
        } else if (!have_file && args[i] != "--mods") {
            out.file = args[i];
            have_file = true;
        } else {
            // Clearing the flag sends a second file or a --mods without value to the same usage
            // exit as a missing file.
            have_file = false;
            break;
        }
    }
    if (!have_file) {
        for (const auto& c : commands()) {
            if (c.name == command) return std::unexpected(usage(c));
        }
        return std::unexpected(2);
    }
    return out;
}

} // namespace inspect

int main(int argc, char** argv) {
    auto list = inspect::commands();
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; });
    if (argc < 2) {
        std::cerr << "usage: lumo-inspect COMMAND ARGS...\ncommands:\n";
        for (const auto& c : list) std::cerr << "  " << c.name << ' ' << c.usage << '\n';
        return 2;
    }
    const std::string name = argv[1];
    // argc is at least 2 here, so the range is valid and merely empty when no arguments follow the
    // name.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : list) {
        if (c.name == name) return c.run(args);
    }
    return inspect::fail("unknown command: " + name);
}
