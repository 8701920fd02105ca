#pragma once
// An App whose session lives in a fresh temp folder, with helpers to post session actions and
// to let the recovery queue and the main queue run until both are idle.

#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"

#include <nlohmann/json.hpp>

namespace gwpp::testing {

class SessionFixture : public AppFixture {
protected:
    SessionFixture() { app = std::make_shared<App>(platform, defaults, store()); }
    std::string store() const { return folder.file("session.json"); }
    std::string layout() const { return folder.file("session-layout.json"); }
    nlohmann::json readJSON(const std::string& path) const {
        return nlohmann::json::parse(readBytes(path), nullptr, false);
    }

    // Runs queued work until the recovery queue, the workspace and history queues and the main
    // queue are idle.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            app->recoveryIO.sync([] {});
            WorkspaceServices::queue().sync([] {});
            WorkspaceServices::historyQueue().sync([] {});
            platform.queue.runPending();
            if (!app->recoveryChain.busy()) {
                app->recoveryIO.sync([] {});
                platform.queue.runPending();
                if (!app->recoveryChain.busy()) return;
            }
        }
    }
    std::shared_ptr<headless::PageAnswer> send(EditorContext& editor, nlohmann::json request) {
        auto answer = webOf(editor).post(std::move(request));
        settle();
        return answer;
    }
    std::shared_ptr<headless::PageAnswer>
    persist(EditorContext& editor, const nlohmann::json& session, const char* action = "persist") {
        return send(editor, {{"action", action}, {"session", session.dump()}});
    }
    // The folder of the store turned into a file: every save fails from now on.
    void breakStore() {
        app->store = folder.file("blocked") + "/session.json";
        writeBytes(folder.file("blocked"), "in the way");
    }

    TempFolder folder;
};

inline nlohmann::json doc(const std::string& id, const std::string& text,
                          const std::string& original) {
    return {{"id", id}, {"name", id + ".txt"}, {"text", text}, {"original", original}};
}

} // namespace gwpp::testing
