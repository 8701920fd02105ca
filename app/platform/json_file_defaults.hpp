#pragma once
// User defaults kept in one JSON file, cached in memory and written shortly after a change.

#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"

#include <string>

namespace gwpp::platform {

inline constexpr const char* defaults_file_name = "defaults.json";
inline constexpr double defaults_write_delay_seconds = 0.5;

class JsonFileDefaults final : public UserDefaults {
public:
    // Reads the file when it exists; a file that is not a JSON object is left alone and
    // not overwritten until a preference is changed.
    JsonFileDefaults(std::string path, MainQueue& main);
    ~JsonFileDefaults() override;

    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, nlohmann::json value) override;
    void remove(const std::string& key) override;
    // Writes pending changes now. Answers an empty string or the system's reason.
    std::string flush();

private:
    void scheduleWrite();

    std::string path_;
    MainQueue& main_;
    nlohmann::json values_ = nlohmann::json::object();
    bool dirty_ = false;
    TimerId pendingWrite_ = 0;
};

} // namespace gwpp::platform
