/*
 * Plays open, save and progress panels from data. Modal runs note their options, call whileOpen
 * and then take an answer from the front of their queue, whereas a begun save hands out a
 * PendingSave that holds the completion until answer() or cancel() is called. Progress panels
 * write into a ProgressRecord shared with the progress list, so what they were told can be read
 * after the panel is destroyed.
 */
#pragma once
// Panels answered from a script: each run takes the next answer; an empty answer, or none
// left, is a cancelled panel. Begun save panels stay open until the test answers them, and
// progress panels record what they were told.

#include "platform/panels.hpp"

#include <deque>
#include <functional>

namespace gwpp::headless {

// The completion doubles as the open state: once done_ has been given up, isOpen() is false and
// further answers do nothing.
class PendingSave final : public platform::OpenedPanel {
public:
    PendingSave(platform::SavePanelOptions options, platform::Window* owner,
                platform::SaveCompletion done)
        : options(std::move(options)), owner(owner), done_(std::move(done)) {}
    void cancel() override { answer(std::nullopt); }
    // The user's choice; the completion runs once.
    void answer(std::optional<std::string> path) {
        if (!done_) return;
        // Taken out of the member before it runs, so a completion that calls cancel() or answer()
        // again finds done_ empty and returns at the check above.
        auto done = std::move(done_);
        // A moved-from std::function may still hold something, so it is emptied explicitly.
        done_ = nullptr;
        done(std::move(path));
    }
    bool isOpen() const { return static_cast<bool>(done_); }

    platform::SavePanelOptions options;
    platform::Window* owner;

private:
    platform::SaveCompletion done_;
};

// What a progress panel showed; kept after the panel is gone.
struct ProgressRecord {
    platform::ProgressPanelContent content;
    platform::Window* owner = nullptr;
    std::vector<std::string> details;
    bool cancelEnabled = true;
    bool closed = false;
    std::function<void()> onCancel;
    // The user's Cancel (or Escape); nothing once the panel is closed.
    void pressCancel() {
        if (!closed && onCancel) onCancel();
    }
};

class RecordedProgress final : public platform::ProgressPanel {
public:
    explicit RecordedProgress(std::shared_ptr<ProgressRecord> record)
        : record_(std::move(record)) {}
    // Destroying the panel counts as closing it, so pressCancel() on the surviving record no
    // longer reaches onCancel.
    ~RecordedProgress() override { record_->closed = true; }
    void setDetail(const std::string& text) override { record_->details.push_back(text); }
    void disableCancel() override { record_->cancelEnabled = false; }
    void close() override { record_->closed = true; }

private:
    std::shared_ptr<ProgressRecord> record_;
};

class ScriptedPanels final : public platform::Panels {
public:
    std::optional<std::vector<std::string>>
    runOpen(const platform::OpenPanelOptions& options) override {
        opened.push_back(options);
        // Runs before an answer is taken, so it may still queue the answer for this very run.
        if (whileOpen) whileOpen();
        std::vector<std::string> answer;
        if (!openAnswers.empty()) {
            answer.swap(openAnswers.front());
            openAnswers.pop_front();
        }
        // A scripted empty list is used up too: with {} and {"a"} queued, the first run is
        // cancelled and the second returns "a".
        if (answer.empty()) return std::nullopt;
        return answer;
    }
    std::optional<std::string> runSave(const platform::SavePanelOptions& options) override {
        saved.push_back(options);
        if (whileOpen) whileOpen();
        std::string answer;
        if (!saveAnswers.empty()) {
            answer.swap(saveAnswers.front());
            saveAnswers.pop_front();
        }
        if (answer.empty()) return std::nullopt;
        return answer;
    }
    std::shared_ptr<platform::OpenedPanel> beginSave(const platform::SavePanelOptions& options,
                                                     platform::Window* owner,
                                                     platform::SaveCompletion done) override {
        begunSaves.push_back(std::make_shared<PendingSave>(options, owner, std::move(done)));
        return begunSaves.back();
    }
    std::unique_ptr<platform::ProgressPanel>
    showProgress(const platform::ProgressPanelContent& content, platform::Window* owner,
                 std::function<void()> onCancel) override {
        auto record = std::make_shared<ProgressRecord>();
        record->content = content;
        record->owner = owner;
        // The starting text becomes the first entry, and setDetail() texts follow from index 1.
        record->details.push_back(content.detail);
        record->onCancel = std::move(onCancel);
        progress.push_back(record);
        return std::make_unique<RecordedProgress>(record);
    }

    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::string> saveAnswers;
    std::function<void()> whileOpen;
    std::vector<platform::OpenPanelOptions> opened;
    std::vector<platform::SavePanelOptions> saved;
    std::vector<std::shared_ptr<PendingSave>> begunSaves;
    std::vector<std::shared_ptr<ProgressRecord>> progress;
};

} // namespace gwpp::headless
