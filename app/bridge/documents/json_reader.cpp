#include "json_reader.hpp"

// The library's header trips false dangling-pointer and uninitialised warnings of GCC 12.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <simdjson.h>
#pragma GCC diagnostic pop

namespace gwpp::documents {

namespace {

using nlohmann::json;

json toJson(simdjson::dom::element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        json items = json::array();
        const simdjson::dom::array array = element.get_array().value_unsafe();
        for (simdjson::dom::element item : array)
            items.push_back(toJson(item));
        return items;
    }
    case simdjson::dom::element_type::OBJECT: {
        json fields = json::object();
        // A repeated key keeps its last value, as with the general parser.
        const simdjson::dom::object object = element.get_object().value_unsafe();
        for (const auto& field : object)
            fields[std::string(field.key)] = toJson(field.value);
        return fields;
    }
    case simdjson::dom::element_type::STRING:
        return std::string(element.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        if (value >= 0) return static_cast<std::uint64_t>(value);
        return value;
    }
    case simdjson::dom::element_type::UINT64:
        return element.get_uint64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE:
        return element.get_double().value_unsafe();
    case simdjson::dom::element_type::BOOL:
        return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return nullptr;
}

} // namespace

std::optional<json> parseJsonText(std::string_view text) {
    // The general parser skips a byte-order mark at the start; a hand-edited file may have one.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
    return toJson(root);
}

} // namespace gwpp::documents
