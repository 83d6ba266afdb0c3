// osu!.db reader over arbitrary bytes, read as every layout: the first four bytes are the
// version, so the seeds' versions steer it. Any input may fail; none may crash, hang or reserve
// memory its bytes could not fill. A file that reads is grouped into sets as the load groups it.

#include "src/stable/library_load.hpp"
#include "src/stable/osu_db.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto db = lumo::stable::read_osu_db(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!db) {
        (void)db.error().message();
        return 0;
    }
    (void)lumo::stable::detail::group_folders(*db);
    return 0;
}
