/*
 * Counts unfinished saves under a mutex that SavesFirst and its Hold objects share through a
 * shared_ptr, so a Hold may outlive the SavesFirst that gave it. A release lowers the count and
 * wakes the waiters, which go on at zero or at their limit.
 */
#include "project/saves_first.hpp"

namespace gwpp::project {

struct SavesFirst::Hold::State {
    std::mutex mutex;
    std::condition_variable released;
    int holds = 0;
};

SavesFirst::Hold::Hold(std::shared_ptr<State> gate) : gate_(std::move(gate)) {
    const std::lock_guard lock(gate_->mutex);
    ++gate_->holds;
}

SavesFirst::Hold& SavesFirst::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        // The old hold is given up first; overwriting gate_ alone would leave its count raised.
        release();
        gate_ = std::move(other.gate_);
    }
    return *this;
}

void SavesFirst::Hold::release() {
    if (!gate_) return;
    {
        const std::lock_guard lock(gate_->mutex);
        --gate_->holds;
    }
    gate_->released.notify_all();
    gate_.reset();
}

SavesFirst::SavesFirst() : state_(std::make_shared<Hold::State>()) {}

SavesFirst::Hold SavesFirst::hold() {
    return Hold(state_);
}

void SavesFirst::waitForSaves(std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    state_->released.wait_for(lock, limit, [this] { return state_->holds == 0; });
}

} // namespace gwpp::project
