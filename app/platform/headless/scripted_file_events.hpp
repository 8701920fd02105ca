#pragma once
// File events a test sends by hand to the stream that is running.

#include "platform/file_events.hpp"

#include <memory>
#include <optional>

namespace gwpp::headless {

class ScriptedFileEvents final : public platform::FileEventSource {
public:
    struct State {
        std::function<void(const std::vector<platform::FileEvent>&)> onBatch;
        std::vector<std::string> folders;
        int started = 0;
        bool refuse = false; // streams cannot be made, as when no watch is left
    };

    std::unique_ptr<platform::FileEventStream>
    start(const std::vector<std::string>& folders, platform::SerialQueue&,
          std::function<void(const std::vector<platform::FileEvent>&)> onBatch) override {
        ++state_->started;
        if (state_->refuse) return nullptr;
        state_->folders = folders;
        state_->onBatch = std::move(onBatch);
        return std::make_unique<Stream>(state_);
    }
    // Shared with the test, which keeps it after handing the source to the watcher.
    std::shared_ptr<State> state() const { return state_; }

private:
    struct Stream final : platform::FileEventStream {
        explicit Stream(std::shared_ptr<State> state) : state(std::move(state)) {}
        ~Stream() override { state->onBatch = nullptr, state->folders.clear(); }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace gwpp::headless
