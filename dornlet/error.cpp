/*
 * Turns errors into text, as a message through display and in a structural form through debug, and
 * converts reader errors back to file errors. Texts nest: a wrapped file error keeps its own
 * prefix behind the reader's, as in "Realm file error: I/O error: " followed by the reason.
 */
#include "dornlet/error.hpp"

namespace dornlet {

std::string RealmFileError::display() const {
    switch (kind) {
    case Kind::Io: return "I/O error: " + reason;
    case Kind::InvalidRealmFile: return "Invalid Realm file detected: " + reason;
    case Kind::Unsupported: return "Unsupported Realm feature: " + reason;
    }
    // Reached only if `kind` holds a value outside the enumerators.
    return reason;
}

std::string RealmFileError::debug() const {
    switch (kind) {
    case Kind::Io: return "Io(" + reason + ")";
    case Kind::InvalidRealmFile: return "InvalidRealmFile { reason: \"" + reason + "\" }";
    case Kind::Unsupported: return "Unsupported { reason: \"" + reason + "\" }";
    }
    return reason;
}

std::string RealmReaderError::display() const {
    switch (kind) {
    case Kind::FileError: return "Realm file error: " + file.display();
    case Kind::TableNotFound: return "Table not found with name '" + name + "'";
    case Kind::ColumnNotFound: return "Column not found with name '" + name + "'";
    case Kind::ColumnNotIndexed: return "Column '" + name + "' is not indexed";
    }
    return name;
}

RealmFileError RealmReaderError::into_file_error() const& {
    if (kind == Kind::FileError) return file;
    return RealmFileError::invalid(display());
}

} // namespace dornlet
