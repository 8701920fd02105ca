#pragma once
// Panels answered from a script: each run takes the next answer; an empty answer, or none
// left, is a cancelled panel.

#include "platform/panels.hpp"

#include <deque>
#include <functional>

namespace gwpp::headless {

class ScriptedPanels final : public platform::Panels {
public:
    std::optional<std::vector<std::string>>
    runOpen(const platform::OpenPanelOptions& options) override {
        opened.push_back(options);
        if (whileOpen) whileOpen();
        std::vector<std::string> answer;
        if (!openAnswers.empty()) {
            answer.swap(openAnswers.front());
            openAnswers.pop_front();
        }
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

    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::string> saveAnswers;
    std::function<void()> whileOpen;
    std::vector<platform::OpenPanelOptions> opened;
    std::vector<platform::SavePanelOptions> saved;
};

} // namespace gwpp::headless
