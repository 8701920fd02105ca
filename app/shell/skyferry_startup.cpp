// The App's side of the Skyferry CLI: its install queue, made on first use, and the start-up
// check queued at launch and when the application is reopened without visible windows.

#include "base/xdg_folders.hpp"
#include "shell/app.hpp"
#include "shell/skyferry_settings.hpp"
#include "tools/skyferry/skyferry_cli.hpp"

namespace gwpp {

skyferry::SkyferryService& App::skyferryService() {
    if (!skyferry_) {
        skyferrySettings_ = std::make_unique<DefaultsInstallSettings>(defaults, main);
        const auto& resources = application.resourcesFolder();
        skyferry_ = std::make_unique<skyferry::SkyferryService>(
            skyferry::ServicePlaces{
                base::homeFolder(),
                skyferry::bundleResource(resources, skyferry::installer_reference_resource),
                skyferry::bundleResource(resources, skyferry::engine_script_resource),
                skyferry::managedRuntimeFolder(), skyferry::temporaryFolder()},
            *skyferrySettings_);
    }
    return *skyferry_;
}

void App::scheduleSkyferryStartupInstall() {
    if (skyFerryStartupPending || !skyferryInstallOnLaunch(defaults)) return;
    skyFerryStartupPending = true;
    auto& service = skyferryService();
    std::weak_ptr<App> weak = weak_from_this();
    service.queue().async([&service, weak, &main = main] {
        service.runStartupCheck();
        main.post([weak] {
            if (const auto app = weak.lock()) app->skyFerryStartupPending = false;
        });
    });
}

void App::setSkyferryInstallOnLaunch(bool enabled) {
    skyferryService();
    skyferrySettings_->setInstallOnLaunch(enabled);
}

void App::stopSkyferryForQuit() {
    // A run stopped mid-way still puts the old launcher back before the app goes.
    if (skyferry_) skyferry_->stopForQuit(std::chrono::seconds(3));
}

} // namespace gwpp
