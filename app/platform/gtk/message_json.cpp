#include "platform/gtk/message_json.hpp"

#include "bridge/documents/json_text.hpp"

// The library's header trips false dangling-pointer and uninitialised warnings of GCC 12.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <simdjson.h>
#pragma GCC diagnostic pop

namespace gwpp::gtk {

namespace {

nlohmann::json toJson(simdjson::dom::element element) {
    simdjson::dom::array array;
    simdjson::dom::object object;
    std::string_view text;
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    double real = 0;
    bool flag = false;
    if (element.get(array) == simdjson::SUCCESS) {
        nlohmann::json items = nlohmann::json::array();
        for (simdjson::dom::element item : array)
            items.push_back(toJson(item));
        return items;
    }
    if (element.get(object) == simdjson::SUCCESS) {
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& field : object)
            fields[std::string(field.key)] = toJson(field.value);
        return fields;
    }
    if (element.get(text) == simdjson::SUCCESS) return std::string(text);
    if (element.is_int64() && element.get(signedValue) == simdjson::SUCCESS) {
        if (signedValue >= 0) return static_cast<uint64_t>(signedValue);
        return signedValue;
    }
    if (element.get(unsignedValue) == simdjson::SUCCESS) return unsignedValue;
    if (element.get(real) == simdjson::SUCCESS) return real;
    if (element.get(flag) == simdjson::SUCCESS) return flag;
    return nullptr;
}

} // namespace

nlohmann::json parseMessageJson(std::string_view text) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) return nullptr;
    return toJson(root);
}

std::string replyJsonText(const nlohmann::json& value) {
    if (auto text = documents::jsonText(value)) return std::move(*text);
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace gwpp::gtk
