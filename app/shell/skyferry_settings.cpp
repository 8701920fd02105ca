/*
 * Keeps two stored preferences readable from another thread through atomic copies. The constructor
 * fills the copies from the defaults, and each setter updates both the copy and the stored value.
 */
#include "shell/skyferry_settings.hpp"

namespace gwpp {

bool skyferryInstallOnLaunch(const platform::UserDefaults& defaults) {
    const auto value = defaults.get(skyferry::install_on_launch_key);
    // Only a stored false turns this off; a value of another type counts as absent.
    return !value || !value->is_boolean() || value->get<bool>();
}

DefaultsInstallSettings::DefaultsInstallSettings(platform::UserDefaults& defaults,
                                                 platform::MainQueue& main)
    : defaults_(defaults), main_(main) {
    const auto launch = defaults.get(skyferry::install_on_launch_key);
    installOnLaunch_ = !launch || !launch->is_boolean() ? absent : launch->get<bool>() ? on : off;
    const auto retry = defaults.get(skyferry::retry_startup_install_key);
    // Unlike the launch setting, an absent or non-boolean value means false here.
    retry_ = retry && retry->is_boolean() && retry->get<bool>();
}

void DefaultsInstallSettings::setInstallOnLaunch(bool enabled) {
    defaults_.set(skyferry::install_on_launch_key, enabled);
    installOnLaunch_ = enabled ? on : off;
}

std::optional<bool> DefaultsInstallSettings::installOnLaunch() {
    // One read serves both comparisons, so a change in between cannot mix two states.
    const int value = installOnLaunch_;
    if (value == absent) return std::nullopt;
    return value == on;
}

bool DefaultsInstallSettings::retryStartupInstall() {
    return retry_;
}

void DefaultsInstallSettings::setRetryStartupInstall(bool retry) {
    // The copy changes at once, so a following retryStartupInstall sees the new value before the
    // posted write has run.
    retry_ = retry;
    // The preferences outlive the App and its queues.
    main_.post([&defaults = defaults_, retry] {
        if (retry)
            defaults.set(skyferry::retry_startup_install_key, true);
        else
            defaults.remove(skyferry::retry_startup_install_key);
    });
}

} // namespace gwpp
