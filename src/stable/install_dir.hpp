#pragma once
// Where osu!stable is installed. On Linux it runs under Wine, so the places the game uses on
// Windows (the registry value, the local application data folder, the drive roots) are looked
// up inside Wine prefixes, and the Linux installers' own default game folders are tried too.
// Without a manual folder the order is:
//   1. the prefix $WINEPREFIX, when set;
//   2. the prefix ~/.wine;
//   3. osu-winello's prefix $XDG_DATA_HOME/wineprefixes/osu-wineprefix, then its default game
//      folder $XDG_DATA_HOME/osu-wine;
//   4. the osu-wine script's prefix ~/.local/share/osu-wine/WINE.win32, then its game folder
//      ~/.local/share/osu-wine/OSU.
// A prefix reached twice is searched once, at its first place.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::stable {

// The manual folder alone when set (none when it lacks osu!.db); else the first candidate of
// install_candidates() that holds osu!.db.
std::optional<std::filesystem::path> find_install_dir();

// Every place tried without a manual folder, in the order above; for each prefix: the registry's
// "path" value of [Software\\osu!] in user.reg, drive_c/users/<login>/AppData/Local/osu!, and
// dosdevices/c:/osu! to dosdevices/z:/osu!. A game folder is one candidate, itself.
std::vector<std::filesystem::path> install_candidates();

// The unescaped "path" value of the key [Software\\osu!] in the text of a Wine user.reg; none
// when the key or the value is missing.
std::optional<std::string> registry_osu_path(std::string_view user_reg);

// A Windows path ("D:\\Games\\osu!") as a path inside the prefix, through its dosdevices
// links; none when it does not start with a drive letter.
std::optional<std::filesystem::path> prefix_path(const std::filesystem::path& prefix, std::string_view windows_path);

} // namespace lumo::stable
