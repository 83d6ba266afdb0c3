// Writing the record as JSON: every key in field order, absent optionals as null, floats in the
// shortest text that reads back to the same float of their width. The pretty form indents by two
// blanks per level; the compact form has no blank at all.

#include "platform/sys/utf8.hpp"
#include "src/settings/settings.hpp"
#include "src/settings/settings_fields.hpp"

#include <fmt/format.h>

#include <cmath>

namespace lumo {
namespace {

using settings_fields::for_each_field;

class JsonOut {
public:
    explicit JsonOut(bool pretty) : pretty_(pretty) {}

    std::string take() { return std::move(out_); }

    template <class Record>
    void record(const Record& r, int level) {
        out_ += '{';
        bool first = true;
        for_each_field(r, [&](std::string_view key, const auto& field, bool) {
            separate(first, level + 1);
            string(key);
            out_ += pretty_ ? ": " : ":";
            value(field, level + 1);
        });
        newline(level);
        out_ += '}';
    }

private:
    void separate(bool& first, int level) {
        if (!first) out_ += ',';
        first = false;
        newline(level);
    }

    void newline(int level) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(level) * 2, ' ');
    }

    void value(bool b, int) { out_ += b ? "true" : "false"; }
    void value(float f, int) { number(f); }
    void value(double d, int) { number(d); }
    void value(std::uint32_t n, int) { fmt::format_to(std::back_inserter(out_), "{}", n); }
    void value(std::uint64_t n, int) { fmt::format_to(std::back_inserter(out_), "{}", n); }
    void value(const std::string& s, int) { string(s); }
    void value(PlayMode mode, int) { string(play_mode_name(mode)); }

    template <class T>
    void value(const std::optional<T>& v, int level) {
        if (v) {
            value(*v, level);
        } else {
            out_ += "null";
        }
    }

    void value(const std::vector<SavedTrack>& tracks, int level) {
        out_ += '[';
        bool first = true;
        for (const auto& track : tracks) {
            separate(first, level + 1);
            record(track, level + 1);
        }
        if (!tracks.empty()) newline(level);
        out_ += ']';
    }

    // fmt's shortest round-trip text at the value's own width; a whole number gets ".0" so that
    // it reads as a float again.
    template <class F>
    void number(F f) {
        if (!std::isfinite(f)) {
            out_ += "null";
            return;
        }
        const std::size_t start = out_.size();
        fmt::format_to(std::back_inserter(out_), "{}", f);
        if (out_.find_first_of(".e", start) == std::string::npos) out_ += ".0";
    }

    // Text that is not UTF-8 (a path from the file system can hold any bytes) is written with
    // U+FFFD in place of the bad bytes: otherwise the file could not be read back at all.
    void string(std::string_view raw) {
        const std::string text = utf8::is_valid(raw) ? std::string(raw) : utf8::make_valid(raw);
        out_ += '"';
        for (const char c : text) {
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        fmt::format_to(std::back_inserter(out_), "\\u{:04x}", static_cast<unsigned>(c));
                    } else {
                        out_ += c;
                    }
            }
        }
        out_ += '"';
    }

    bool pretty_;
    std::string out_;
};

std::string write(const Settings& settings, bool pretty) {
    JsonOut out(pretty);
    out.record(settings, 0);
    return out.take();
}

} // namespace

std::string Settings::to_value() const { return write(*this, false); }

std::string Settings::to_pretty() const { return write(*this, true); }

} // namespace lumo
