#pragma once
// Alerts answered from a script; `whileOpen` stands for the nested loop of a modal alert.

#include "platform/alerts.hpp"

#include <deque>
#include <functional>

namespace gwpp::headless {

class ScriptedAlerts final : public platform::Alerts {
public:
    int runModal(const platform::AlertContent& alert) override {
        shown.push_back(alert);
        open = true;
        if (whileOpen) whileOpen();
        open = false;
        if (answers.empty()) return 0;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    std::function<void()> whileOpen;
    std::vector<platform::AlertContent> shown;
    bool open = false;
};

} // namespace gwpp::headless
