#include "tools/lumo-inspect/command.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace inspect {
namespace {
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

std::optional<std::uint32_t> parse_mods(std::string_view text) {
    std::uint32_t bits = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bits);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return bits;
}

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
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : list) {
        if (c.name == name) return c.run(args);
    }
    return inspect::fail("unknown command: " + name);
}
