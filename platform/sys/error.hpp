#pragma once
// Failures as values: an Error holds a chain of messages, outermost first, and Result<T> is
// either a value or an Error.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // Wraps this error in an outer message ("while loading X").
    [[nodiscard]] Error context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }
    [[nodiscard]] Error context(std::string outer) const& {
        Error copy = *this;
        return std::move(copy).context(std::move(outer));
    }

    // The innermost message: the one a Part names as the failure's text.
    [[nodiscard]] const std::string& root() const {
        static const std::string empty;
        return chain_.empty() ? empty : chain_.back();
    }
    // The whole chain joined with ": ".
    [[nodiscard]] std::string message() const {
        std::string out;
        for (const auto& m : chain_) {
            if (!out.empty()) out += ": ";
            out += m;
        }
        return out;
    }
    [[nodiscard]] const std::vector<std::string>& chain() const { return chain_; }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

} // namespace lumo
