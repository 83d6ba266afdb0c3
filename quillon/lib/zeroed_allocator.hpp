#pragma once
// An allocator for large buffers that start all zero and are mostly left so, like an atlas. The
// memory comes from the system already cleared and is not written again by the vector's
// value-initialisation, so the parts no image covers cost nothing. A large buffer is mapped on
// its own and asks for huge pages: touching a fresh page costs a fault, and huge pages make
// that one fault per 2 MiB instead of one per 4 KiB. Growing a vector again after shrinking it
// keeps the old values in the regrown part: such buffers are sized once.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillon {

template <class T>
struct ZeroedAllocator {
    static_assert(std::is_trivial_v<T>, "zero bytes must be a valid value");
    using value_type = T;
    // Below this, calloc's own zeroed memory is cheaper than a mapping of its own.
    static constexpr std::size_t mapped_bytes = std::size_t{4} << 20;

    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mapped_bytes) {
            void* memory = std::calloc(n, sizeof(T));
            if (memory == nullptr) throw std::bad_alloc();
            return static_cast<T*>(memory);
        }
        void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        (void)::madvise(memory, bytes, MADV_HUGEPAGE); // a hint: without it the pages are small
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) noexcept {
        if (n * sizeof(T) < mapped_bytes) {
            std::free(memory);
        } else {
            ::munmap(memory, n * sizeof(T));
        }
    }

    // Value-initialising: the memory is zero already.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        std::construct_at(at, std::forward<Args>(args)...);
    }

    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) = default;
};

using ZeroedBytes = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

} // namespace quillon
