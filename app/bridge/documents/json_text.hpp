#pragma once
// The compact JSON text of a dictionary, as stored and handed to the page.

#include "base/result.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace gwpp::documents {

// Fails with the writer's message for a value JSON cannot carry (text that is not UTF-8, a
// number that is not finite).
Result<std::string> jsonText(const nlohmann::json& dictionary);

} // namespace gwpp::documents
