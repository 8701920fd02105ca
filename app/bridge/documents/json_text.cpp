#include "json_text.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace gwpp::documents {

static constexpr const char* invalid_json_message =
    "The data couldn’t be written because it isn’t in the correct format.";

// JSON has no NaN or infinity; the writer would put null in their place without a word.
static bool holdsOnlyFiniteNumbers(const nlohmann::json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        return std::all_of(value.begin(), value.end(), holdsOnlyFiniteNumbers);
    return true;
}

Result<std::string> jsonText(const nlohmann::json& dictionary) {
    if (!holdsOnlyFiniteNumbers(dictionary)) return fail(invalid_json_message);
    try {
        return dictionary.dump();
    } catch (const nlohmann::json::exception&) {
        return fail(invalid_json_message);
    }
}

} // namespace gwpp::documents
