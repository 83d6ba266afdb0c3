// The osu!lazer library load over arbitrary bytes taken for client.realm, without the file
// check: every table and link the load follows must fail cleanly or give a library.

#include "src/lazer/library_load.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    (void)lumo::lazer::detail::load_library_bytes(std::move(bytes));
    return 0;
}
