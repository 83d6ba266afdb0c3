// collection.db reader over arbitrary bytes. Any input may fail; none may crash, hang or
// reserve memory its bytes could not fill. A file that reads becomes the library's collections.

#include "src/stable/collection_db.hpp"
#include "src/stable/library_load.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto db = lumo::stable::read_collection_db(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!db) {
        (void)db.error().message();
        return 0;
    }
    (void)lumo::stable::detail::library_collections(*db);
    return 0;
}
