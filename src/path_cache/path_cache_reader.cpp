// Reading path-cache.json with a reader of its own: a full cache is over a megabyte and is read
// on every call, which a general JSON tree makes several times slower than a track start can
// afford. The reader follows JSON's grammar exactly (blanks, escapes, numbers, no trailing
// text, no byte-order mark), caps the nesting of skipped values like the settings' JSON tree,
// and refuses a member given twice inside one record.

#include "src/path_cache/path_cache_json.hpp"

#include "platform/sys/utf8.hpp"
#include "src/settings/json_tree.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>

namespace lumo::path_cache {
namespace {

// A recursive descent over one text with a single cursor, i_. Each method reads its piece at the
// cursor, stores the value through a reference and leaves the cursor just behind it; the first
// error travels up through the callers and ends the whole read. file() is the entry and runs once
// per Reader. `depth` counts the containers already open around a value, which bounds the
// recursion.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    Result<Map> file() {
        blanks();
        if (!eat('{')) return fault("the path cache is not an object");
        std::vector<Map::Entry> entries;
        blanks();
        if (!eat('}')) {
            while (true) {
                std::string key;
                if (auto r = member_name(key); !r) return std::unexpected(std::move(r.error()));
                CachedSet set;
                // Depth 1, because the outer object is already open around each set.
                if (auto r = cached_set(set, 1); !r) {
                    return std::unexpected(std::move(r.error()).context(fmt::format("set {}", key)));
                }
                entries.emplace_back(std::move(key), std::move(set));
                auto more = next_or_end('}');
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) break;
            }
        }
        blanks();
        if (i_ != s_.size()) return fault("text after the object");
        // Repeated set keys are let through the loop and settled here, unlike a repeated member
        // inside a record, which is an error.
        return Map::from_entries(std::move(entries));
    }

private:
    // The byte is where the cursor stands, which can be just past the offending character when
    // that was already taken, as in string().
    std::unexpected<Error> fault(std::string_view what) const {
        return std::unexpected(Error(fmt::format("{} at byte {}", what, i_)));
    }

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Moves the cursor only on a match, so callers can try one character after another; at the end
    // of the text it is simply false.
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

    // After a value: true at a comma (another follows), false at the closing bracket.
    Result<bool> next_or_end(char close) {
        blanks();
        // A comma promises another value, and callers go straight on to read one. That is how a
        // trailing comma as in `[1,]` gets refused: the ']' is no value.
        if (eat(',')) return true;
        if (eat(close)) return false;
        return fault("expected ',' or a closing bracket");
    }

    // `"name":` of an object member.
    Result<void> member_name(std::string& name) {
        blanks();
        if (auto r = string(name); !r) return r;
        blanks();
        if (!eat(':')) return fault("expected ':'");
        blanks();
        return {};
    }

    Result<void> hex4(std::uint32_t& value) {
        // The cursor never passes the end, so this unsigned subtraction cannot wrap; the check
        // covers all four reads below.
        if (s_.size() - i_ < 4) return fault("a cut \\u escape");
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fault("a bad \\u escape");
            }
        }
        return {};
    }

    // Splits the code point into six-bit groups behind a lead byte: U+00E9 gives 0xc3 (0xc0 | 3)
    // and 0xa9 (0x80 | 0x29). Surrogates do not get here, since string() joins or refuses them
    // first.
    static void append_utf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }

    // The text was checked to be UTF-8 as a whole, so only escapes and control characters need
    // a look; runs between them are copied whole.
    Result<void> string(std::string& out) {
        if (!eat('"')) return fault("expected a string");
        // Needed because record() passes the same `key` for member after member.
        out.clear();
        while (true) {
            const std::size_t start = i_;
            while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20) ++i_;
            out.append(s_, start, i_ - start);
            if (i_ == s_.size()) return fault("an unterminated string");
            const char c = s_[i_++];
            if (c == '"') return {};
            // The run above stops only at a quote, a backslash or a byte below 0x20, so what is
            // neither of the first two is a control character.
            if (c != '\\') return fault("a control character in a string");
            if (i_ == s_.size()) return fault("an unterminated string");
            switch (s_[i_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t c1 = 0;
                if (auto r = hex4(c1); !r) return r;
                // A low half may only follow a high one, and that case is consumed below together
                // with its partner.
                if (c1 >= 0xdc00 && c1 <= 0xdfff) return fault("a lone low surrogate");
                if (c1 >= 0xd800 && c1 <= 0xdbff) {
                    std::uint32_t c2 = 0;
                    if (!(eat('\\') && eat('u'))) return fault("a lone high surrogate");
                    if (auto r = hex4(c2); !r) return r;
                    if (c2 < 0xdc00 || c2 > 0xdfff) return fault("a lone high surrogate");
                    c1 = 0x10000 + ((c1 - 0xd800) << 10) + (c2 - 0xdc00);
                }
                append_utf8(out, c1);
                break;
            }
            default: return fault("a bad escape");
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // JSON's number grammar, any form; the value as the nearest double. One too large for a
    // double is refused (the writer could not give it back).
    Result<void> number(double& value) {
        const std::size_t start = i_;
        eat('-');
        // Nothing more is taken after a leading zero. In `01` the number ends at the 0, and the
        // caller then fails on the 1 where it expects a comma or bracket.
        if (eat('0')) {
        } else if (i_ < s_.size() && digit(s_[i_])) {
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        } else {
            return fault("expected a number");
        }
        if (eat('.')) {
            if (!(i_ < s_.size() && digit(s_[i_]))) return fault("a number without digits after '.'");
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        }
        if (at('e') || at('E')) {
            ++i_;
            // At most one sign is taken, so `1e+-5` fails the digit check that follows.
            if (!eat('+')) eat('-');
            if (!(i_ < s_.size() && digit(s_[i_]))) return fault("a number without exponent digits");
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        }
        // strtod needs a terminated string, which a view into the text is not; the copy also keeps
        // it from reading beyond the characters checked above.
        const std::string literal(s_.substr(start, i_ - start));
        value = std::strtod(literal.c_str(), nullptr);
        // `1e400` becomes infinity and is refused, while a value too small for a double, such as
        // `1e-400`, stays finite and is accepted.
        if (!std::isfinite(value)) return fault("a number out of range");
        return {};
    }

    // Compares a prefix only and leaves the cursor alone on a mismatch. `nullx` matches "null"
    // here, and the caller then fails on the x.
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }

    // A value of a member that is not read; `depth` containers are open around it.
    Result<void> skip(std::size_t depth) {
        if (at('"')) {
            std::string ignored;
            return string(ignored);
        }
        if (at('{') || at('[')) {
            // Checked before going deeper, so hostile or broken nesting ends in an error instead
            // of exhausting the stack.
            if (depth >= json_max_depth) return fault("nesting too deep");
            const char close = s_[i_] == '{' ? '}' : ']';
            ++i_;
            blanks();
            if (eat(close)) return {};
            while (true) {
                if (close == '}') {
                    std::string ignored;
                    if (auto r = member_name(ignored); !r) return r;
                } else {
                    blanks();
                }
                // This container is now open too, hence depth + 1 for what it holds.
                if (auto r = skip(depth + 1); !r) return r;
                auto more = next_or_end(close);
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) return {};
            }
        }
        if (word("true") || word("false") || word("null")) return {};
        double ignored = 0;
        return number(ignored);
    }

    // A record as an object (members by name, each at most once, others skipped) or an array (at
    // most `fields` values, by position). `field(i)` reads field i at the reader's place.
    template <class Field>
    Result<void> record(std::span<const std::string_view> names, std::size_t depth, std::string_view what, Field field) {
        blanks();
        if (depth >= json_max_depth) return fault("nesting too deep");
        if (eat('[')) {
            blanks();
            // An empty array or object is a valid record at this level: no field is read and each
            // keeps the value it had. Callers that require fields must count them, as vfile()
            // does.
            if (eat(']')) return {};
            for (std::size_t n = 0;; ++n) {
                // Reached again only after a comma, so a value is certain to be claimed beyond the
                // last name. A shorter array is fine and leaves the later fields untouched.
                if (n == names.size()) return fault(fmt::format("{}: more values than fields", what));
                blanks();
                if (auto r = field(n); !r) return r;
                auto more = next_or_end(']');
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) return {};
            }
        }
        if (!eat('{')) return fault(fmt::format("{}: neither an object nor an array", what));
        // Indexed by field number, so `names` may hold at most 8; the longest list in use has 5.
        std::array<bool, 8> seen{};
        blanks();
        if (eat('}')) return {};
        std::string key;
        while (true) {
            if (auto r = member_name(key); !r) return r;
            std::size_t n = 0;
            while (n < names.size() && names[n] != key) ++n;
            // Unknown members are checked for grammar but not for repetition, since `seen` has no
            // place for them.
            if (n == names.size()) {
                if (auto r = skip(depth + 1); !r) return r;
            } else {
                if (seen[n]) return fault(fmt::format("{}: \"{}\" given twice", what, key));
                seen[n] = true;
                if (auto r = field(n); !r) return r;
            }
            auto more = next_or_end('}');
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
        }
    }

    // `[ item, ... ]`, each read by `item()`.
    template <class Item>
    Result<void> list(std::size_t depth, std::string_view what, Item item) {
        if (depth >= json_max_depth) return fault("nesting too deep");
        if (!eat('[')) return fault(fmt::format("{}: not an array", what));
        blanks();
        if (eat(']')) return {};
        while (true) {
            blanks();
            if (auto r = item(); !r) return r;
            auto more = next_or_end(']');
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
        }
    }

    Result<void> vfile(VFile& file, std::size_t depth) {
        static constexpr std::string_view names[] = {"name", "path"};
        std::size_t given = 0;
        // Must be read before record() moves the cursor; list() has skipped the blanks, so the
        // bracket is right here.
        bool array = at('[');
        auto r = record(names, depth, "file", [&](std::size_t n) {
            ++given;
            return string(n == 0 ? file.name : file.path);
        });
        if (!r) return r;
        // Both members, or exactly two strings.
        if (given != 2) return fault(array ? "a file needs exactly a name and a path" : "a file needs both \"name\" and \"path\"");
        return {};
    }

    Result<void> diff(CachedDiff& d, std::size_t depth) {
        // The order is the array form's order and must agree with the switch below. Members left
        // out keep CachedDiff's defaults, so a missing star is 0.0, but a null one is refused by
        // number().
        static constexpr std::string_view names[] = {"sha2", "name", "star", "lengthMs", "osuPath"};
        return record(names, depth, "difficulty", [&](std::size_t n) -> Result<void> {
            switch (n) {
            case 0: return string(d.sha2);
            case 1: return string(d.name);
            case 2: return number(d.star);
            case 3: return number(d.length_ms);
            default: return string(d.osu_path);
            }
        });
    }

    Result<void> cached_set(CachedSet& set, std::size_t depth) {
        static constexpr std::string_view names[] = {"diffs", "manifest"};
        return record(names, depth, "set", [&](std::size_t n) -> Result<void> {
            if (n == 0) {
                set.diffs.clear();
                // Called with depth 1, the list checks against 2 and each difficulty against 3.
                // The reference from emplace_back stays valid because no other element is added
                // until diff() returns.
                return list(depth + 1, "diffs", [&] { return diff(set.diffs.emplace_back(), depth + 2); });
            }
            // null, like a missing member, leaves the set without a manifest, whereas `[]` gives
            // one that is present but empty.
            if (word("null")) {
                set.manifest.reset();
                return {};
            }
            // The vector has to exist before list() runs, as the callback adds to it through the
            // optional.
            set.manifest.emplace();
            return list(depth + 1, "manifest", [&] { return vfile(set.manifest->emplace_back(), depth + 2); });
        });
    }

    // A view, so the text must outlive the Reader; names and values are copied out of it into
    // strings.
    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace

Result<Map> parse(std::string_view text) {
    // Comes before any parsing, because string() copies unescaped bytes without looking at their
    // encoding.
    if (!utf8::is_valid(text)) return fail("the path cache is not UTF-8");
    return Reader(text).file();
}

} // namespace lumo::path_cache
