#pragma once
// The files of a beatmap folder by lower-cased name, and the lookup interface through which
// sample loading asks the beatmap for a file.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::hitsound {

// Where the beatmap's own sample files are found; the renderer may bring its own kind (a file
// list of a set kept in a file store).
class SampleLookup {
public:
    virtual ~SampleLookup() = default;
    virtual std::optional<std::filesystem::path> find(std::string_view name) const = 0;
};

class FolderFiles : public SampleLookup {
public:
    // Key: the file name in Unicode lower case, extension included.
    std::map<std::string, std::filesystem::path> files;

    // The name's last path part ('\' counts as a separator), lower-cased, bare, then with
    // ".wav", ".mp3" and ".ogg" appended; the first present key answers.
    std::optional<std::filesystem::path> find(std::string_view name) const override;
};

// One level of `folder`: every entry that is not a folder and whose name is valid UTF-8. An
// unreadable folder gives an empty set; of two names equal in lower case the later one stays.
FolderFiles list_folder_files(const std::filesystem::path& folder);

// True when the text is well-formed UTF-8.
bool valid_utf8(std::string_view text);

} // namespace quillon::hitsound
