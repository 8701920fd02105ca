#pragma once
// The install queue's view of the two Skyferry preferences. The preferences live on the main
// thread: reads hop there and wait, writes are posted.

#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "tools/skyferry/skyferry_service.hpp"

namespace gwpp {

// True when the key is absent.
bool skyferryInstallOnLaunch(const platform::UserDefaults& defaults);

class DefaultsInstallSettings final : public skyferry::InstallSettings {
public:
    DefaultsInstallSettings(platform::UserDefaults& defaults, platform::MainQueue& main)
        : defaults_(defaults), main_(main) {}

    std::optional<bool> installOnLaunch() override;
    bool retryStartupInstall() override;
    void setRetryStartupInstall(bool retry) override;

private:
    std::optional<nlohmann::json> read(const char* key);

    platform::UserDefaults& defaults_;
    platform::MainQueue& main_;
};

} // namespace gwpp
