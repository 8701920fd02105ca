#include "json_text.hpp"

#include <nlohmann/json.hpp>

namespace gwpp::documents {

Result<std::string> jsonText(const nlohmann::json& dictionary) {
    try {
        return dictionary.dump();
    } catch (const nlohmann::json::exception&) {
        return fail("The data couldn’t be written because it isn’t in the correct format.");
    }
}

} // namespace gwpp::documents
