/*
 * Keeps settings as members of one JSON object that lives as long as this instance.
 */
#pragma once
// User defaults held in memory only.

#include "platform/user_defaults.hpp"

namespace gwpp::headless {

class MemoryDefaults final : public platform::UserDefaults {
public:
    std::optional<nlohmann::json> get(const std::string& key) const override {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return *found;
    }
    void set(const std::string& key, nlohmann::json value) override {
        values[key] = std::move(value);
    }
    void remove(const std::string& key) override { values.erase(key); }

    // Starts as an object, not null, because erasing a key from a null JSON value throws.
    nlohmann::json values = nlohmann::json::object();
};

} // namespace gwpp::headless
