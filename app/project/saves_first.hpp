#pragma once
// Document saves go before the history's own writes: both write whole texts to the same disk,
// and a 50 MB snapshot written beside a save made the save's write several times slower.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace gwpp::project {

class SavesFirst {
public:
    // Held by a save until its bytes are written; moving it moves the hold.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : gate_(std::move(other.gate_)) {}
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        void release();

    private:
        friend class SavesFirst;
        struct State;
        explicit Hold(std::shared_ptr<State> gate);
        std::shared_ptr<State> gate_;
    };

    SavesFirst();
    Hold hold();
    // Returns once no save holds the gate, or after `limit` (a write is never held for ever).
    void waitForSaves(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<Hold::State> state_;
};

} // namespace gwpp::project
