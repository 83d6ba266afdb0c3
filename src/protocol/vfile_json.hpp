#pragma once
// VFile in nlohmann-json documents (files that keep manifests): an object with exactly "name"
// and "path", in that order.

#include "src/protocol/vfile.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

template <class Json>
void to_json(Json& json, const VFile& file) {
    json = Json::object();
    json["name"] = file.name;
    json["path"] = file.path;
}

// Throws nlohmann's type_error or out_of_range for a member that is missing or not a string.
template <class Json>
void from_json(const Json& json, VFile& file) {
    json.at("name").get_to(file.name);
    json.at("path").get_to(file.path);
}

} // namespace lumo
