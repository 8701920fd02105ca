#include "shell/skyferry_settings.hpp"

#include <chrono>
#include <future>

namespace gwpp {

// A main loop that has ended answers no hop: the key then reads as absent.
static constexpr std::chrono::seconds main_hop_limit{2};

bool skyferryInstallOnLaunch(const platform::UserDefaults& defaults) {
    const auto value = defaults.get(skyferry::install_on_launch_key);
    return !value || !value->is_boolean() || value->get<bool>();
}

std::optional<nlohmann::json> DefaultsInstallSettings::read(const char* key) {
    if (main_.isCurrent()) return defaults_.get(key);
    auto answer = std::make_shared<std::promise<std::optional<nlohmann::json>>>();
    auto future = answer->get_future();
    main_.post([this, key, answer] { answer->set_value(defaults_.get(key)); });
    if (future.wait_for(main_hop_limit) != std::future_status::ready) return std::nullopt;
    return future.get();
}

std::optional<bool> DefaultsInstallSettings::installOnLaunch() {
    const auto value = read(skyferry::install_on_launch_key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

bool DefaultsInstallSettings::retryStartupInstall() {
    const auto value = read(skyferry::retry_startup_install_key);
    return value && value->is_boolean() && value->get<bool>();
}

void DefaultsInstallSettings::setRetryStartupInstall(bool retry) {
    main_.post([this, retry] {
        if (retry)
            defaults_.set(skyferry::retry_startup_install_key, true);
        else
            defaults_.remove(skyferry::retry_startup_install_key);
    });
}

} // namespace gwpp
