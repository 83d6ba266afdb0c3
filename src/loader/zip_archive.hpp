#pragma once
// A read-only .osz (zip) archive: its entries in archive order and a reader for each entry's
// data. libzip stays behind this module.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace lumo::loader {

struct ZipEntry {
    std::string name;  // UTF-8; code page 437 decoded when the entry is not flagged UTF-8
    std::uint64_t size = 0;  // declared uncompressed size
    std::uint32_t crc = 0;
    bool symlink = false;  // made on a Unix system as a symbolic link
};

class ZipEntryReader {
public:
    ~ZipEntryReader();
    ZipEntryReader(ZipEntryReader&&) noexcept;
    // Bytes read into `buffer`, 0 at the end of the data.
    Result<std::size_t> read(std::span<char> buffer);

private:
    friend class ZipArchive;
    explicit ZipEntryReader(void* file) : file_(file) {}
    void* file_;
};

class ZipArchive {
public:
    // Two failures: the file cannot be opened ("open", the system's error), or its central
    // directory cannot be read ("read", the reader's error).
    struct OpenError {
        bool reading = false;
        Error error;
    };
    static std::expected<ZipArchive, OpenError> open(const std::filesystem::path& path);
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;

    std::uint64_t size() const;
    Result<ZipEntry> entry(std::uint64_t index) const;
    // Fails for encrypted entries, unsupported methods and damaged headers.
    Result<ZipEntryReader> open_entry(std::uint64_t index) const;

private:
    explicit ZipArchive(void* zip) : zip_(zip) {}
    void* zip_;
};

} // namespace lumo::loader
