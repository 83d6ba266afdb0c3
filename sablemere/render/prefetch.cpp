#include "sablemere/render/prefetch.hpp"

#include "quillon/lib/image_decode.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace sablemere::render {

namespace {

constexpr std::uint64_t unannounced_bytes = quillon::max_image_pixels * 4;

} // namespace

TexturePrefetch::~TexturePrefetch() {
    for (const Pending& pending : window_) pending.decode->claimed.store(true);
}

bool TexturePrefetch::has_room() const {
    return window_.size() < limits_.files && (window_.empty() || bytes_ < limits_.bytes);
}

bool TexturePrefetch::holds(std::string_view name) const {
    return std::ranges::find(window_, name, &Pending::name) != window_.end();
}

void TexturePrefetch::start(TextureStore& store, std::string name) {
    auto decode = std::make_shared<Decode>();
    decode->file = store.find_file(name);
    const std::uint64_t bytes = decode->file.announced_bytes().value_or(unannounced_bytes);
    window_.push_back({std::move(name), bytes, decode, decode->image.get_future()});
    bytes_ += bytes;

    const lumo::sys::WorkerPool::Job job = [decode] {
        if (decode->claimed.exchange(true)) return;
        // Nothing may escape a pool's job; the owner's take rethrows it, where load would have.
        try {
            decode->image.set_value(decode->file.decode());
        } catch (...) {
            decode->image.set_exception(std::current_exception());
        }
    };
    // A pool already stopping takes no job: the owner decodes it when its load comes.
    (void)pool_->submit(job);
}

std::optional<TexturePtr> TexturePrefetch::take(TextureStore& store, std::string_view name) {
    const auto it = std::ranges::find(window_, name, &Pending::name);
    if (it == window_.end()) return std::nullopt;
    Pending pending = std::move(*it);
    window_.erase(it);
    bytes_ -= pending.bytes;
    // Not waiting for a worker still to come: a small file is decoded sooner here than handed over.
    TexturePtr image = pending.decode->claimed.exchange(true) ? pending.image.get() : pending.decode->file.decode();
    return store.adopt(name, std::move(image));
}

} // namespace sablemere::render
