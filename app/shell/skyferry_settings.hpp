#pragma once
// The install queue's view of the two Skyferry preferences. The preferences live on the main
// thread; the queue reads copies taken there and kept current, and its writes are posted, so it
// never waits on the main thread.

#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "tools/skyferry/skyferry_service.hpp"

#include <atomic>

namespace gwpp {

// True when the key is absent.
bool skyferryInstallOnLaunch(const platform::UserDefaults& defaults);

class DefaultsInstallSettings final : public skyferry::InstallSettings {
public:
    // Main thread.
    DefaultsInstallSettings(platform::UserDefaults& defaults, platform::MainQueue& main);
    // Main thread: stores the launch setting and the copy the queue reads.
    void setInstallOnLaunch(bool enabled);

    std::optional<bool> installOnLaunch() override;
    bool retryStartupInstall() override;
    void setRetryStartupInstall(bool retry) override;

private:
    enum : int { absent, off, on };
    platform::UserDefaults& defaults_;
    platform::MainQueue& main_;
    std::atomic<int> installOnLaunch_;
    std::atomic<bool> retry_;
};

} // namespace gwpp
