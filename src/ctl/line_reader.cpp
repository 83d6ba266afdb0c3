#include "src/ctl/line_reader.hpp"

namespace lumo::ctl {
namespace {

std::string without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

} // namespace

void LineReader::push(std::string_view bytes) {
    // Read lines are dropped from the front only now, so next() never moves memory per line.
    if (start_ > 0) {
        pending_.erase(0, start_);
        start_ = 0;
    }
    pending_.append(bytes);
}

std::optional<std::string> LineReader::next() {
    for (;;) {
        const std::size_t lf = pending_.find('\n', start_ + scanned_);
        if (lf == std::string::npos) {
            scanned_ = pending_.size() - start_;
            if (scanned_ > max_line) {
                discarding_ = true;
                pending_.clear();
                start_ = scanned_ = 0;
            }
            return std::nullopt;
        }
        const std::string_view line(pending_.data() + start_, lf - start_);
        start_ = lf + 1;
        scanned_ = 0;
        if (discarding_) {
            discarding_ = false;
            continue;
        }
        if (line.size() > max_line) continue;
        return without_cr(line);
    }
}

std::optional<std::string> LineReader::finish() {
    std::optional<std::string> last;
    if (!discarding_ && start_ < pending_.size() && pending_.size() - start_ <= max_line) {
        last = without_cr(std::string_view(pending_).substr(start_));
    }
    pending_.clear();
    start_ = scanned_ = 0;
    discarding_ = false;
    return last;
}

} // namespace lumo::ctl
