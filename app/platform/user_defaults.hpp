#pragma once
// The user's preferences, by key, as JSON values.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp::platform {

class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<nlohmann::json> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, nlohmann::json value) = 0;
    virtual void remove(const std::string& key) = 0;
};

} // namespace gwpp::platform
