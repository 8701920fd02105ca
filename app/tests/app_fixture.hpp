#pragma once
// An App on the headless platform, with helpers to open windows and post page messages.

#include "platform/headless/headless_application.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <gtest/gtest.h>

namespace gwpp::testing {

class AppFixture : public ::testing::Test {
protected:
    explicit AppFixture(std::span<const Route> routes = bridgeRoutes(),
                        std::string resources = "/bundle/Resources")
        : platform(std::move(resources)),
          app(std::make_shared<App>(platform, defaults, "/nowhere/session.json", routes)) {
        // No test installs the Skyferry CLI at launch; a test that wants it says so.
        defaults.set("skyFerryInstallOnLaunch", false);
    }

    headless::HeadlessWindow& windowOf(const EditorContext& editor) {
        return static_cast<headless::HeadlessWindow&>(*editor.window);
    }
    headless::HeadlessWebView& webOf(const EditorContext& editor) {
        return static_cast<headless::HeadlessWebView&>(*editor.web);
    }
    std::shared_ptr<EditorContext> open(const nlohmann::json& session = nlohmann::json::object()) {
        static int count = 0;
        return app->makeEditorWindow("ID-" + std::to_string(++count), session);
    }
    // A window whose page has loaded and that is shown.
    std::shared_ptr<EditorContext> openShown() {
        auto editor = open();
        app->focusEditor(*editor);
        webOf(*editor).finishLoading();
        platform.queue.advance(0.05);
        return editor;
    }

    headless::HeadlessApplication platform;
    headless::MemoryDefaults defaults;
    std::shared_ptr<App> app;
};

} // namespace gwpp::testing
