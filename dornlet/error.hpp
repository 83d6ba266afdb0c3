#pragma once
// The reader's two error types. File-layer failures (I/O, malformed structure, features we do
// not read) are RealmFileError; the public table and row operations report RealmReaderError,
// which wraps a file error or names a missing table or column.

#include "platform/sys/error.hpp"

#include <expected>
#include <string>
#include <utility>

namespace dornlet {

struct RealmFileError {
    enum class Kind { Io, InvalidRealmFile, Unsupported };
    Kind kind = Kind::InvalidRealmFile;
    std::string reason;  // for Io: the operating system's own text

    static RealmFileError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static RealmFileError invalid(std::string text) { return {Kind::InvalidRealmFile, std::move(text)}; }
    static RealmFileError unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }

    std::string display() const;
    std::string debug() const;
    lumo::Error to_error() const { return lumo::Error(display()); }
    friend bool operator==(const RealmFileError&, const RealmFileError&) = default;
};

struct RealmReaderError {
    enum class Kind { FileError, TableNotFound, ColumnNotFound, ColumnNotIndexed };
    Kind kind = Kind::FileError;
    RealmFileError file;  // FileError only
    std::string name;     // the other kinds

    // Implicit: a file error reaching a reader operation is wrapped.
    RealmReaderError(RealmFileError error) : kind(Kind::FileError), file(std::move(error)) {}
    RealmReaderError(Kind k, std::string n) : kind(k), name(std::move(n)) {}

    std::string display() const;
    lumo::Error to_error() const { return lumo::Error(display()); }
    // Back to the file layer: a wrapped file error unchanged, anything else as an invalid file
    // whose reason is this error's display text.
    RealmFileError into_file_error() const&;
    friend bool operator==(const RealmReaderError&, const RealmReaderError&) = default;
};

template <class T>
using FileResult = std::expected<T, RealmFileError>;
template <class T>
using ReaderResult = std::expected<T, RealmReaderError>;

inline std::unexpected<RealmFileError> invalid(std::string reason) {
    return std::unexpected(RealmFileError::invalid(std::move(reason)));
}
inline std::unexpected<RealmFileError> unsupported(std::string reason) {
    return std::unexpected(RealmFileError::unsupported(std::move(reason)));
}

} // namespace dornlet

#define DORNLET_CAT2(a, b) a##b
#define DORNLET_CAT(a, b) DORNLET_CAT2(a, b)
// `DORNLET_TRY(auto x, expr);` binds the value of a Result or returns its error from the caller.
#define DORNLET_TRY(lhs, expr)                                                                  \
    auto DORNLET_CAT(dornlet_try_, __LINE__) = (expr);                                          \
    if (!DORNLET_CAT(dornlet_try_, __LINE__))                                                   \
        return std::unexpected(std::move(DORNLET_CAT(dornlet_try_, __LINE__).error()));         \
    lhs = std::move(*DORNLET_CAT(dornlet_try_, __LINE__))
// For Results whose value is not needed.
#define DORNLET_CHECK(expr)                                                                     \
    do {                                                                                        \
        auto dornlet_check_ = (expr);                                                           \
        if (!dornlet_check_) return std::unexpected(std::move(dornlet_check_.error()));         \
    } while (0)
