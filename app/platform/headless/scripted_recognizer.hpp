#pragma once
// The text recognizer double: answers what the test scripts and records what it was shown.

#include "platform/text_recognizer.hpp"

#include <functional>
#include <mutex>

namespace gwpp::headless {

class ScriptedRecognizer final : public platform::TextRecognizer {
public:
    using Answer = std::function<Result<std::vector<std::string>>()>;

    Result<std::vector<std::string>> recognizeLines(std::string_view png, unsigned width,
                                                    unsigned height) override {
        Answer current;
        {
            std::lock_guard lock(mutex_);
            ++calls;
            lastPng = std::string(png);
            lastWidth = width;
            lastHeight = height;
            current = answer;
        }
        if (!current) return std::vector<std::string>{};
        return current();
    }

    // Set before the request is sent; runs on the handwriting queue.
    Answer answer;
    int calls = 0;
    std::string lastPng;
    unsigned lastWidth = 0;
    unsigned lastHeight = 0;

private:
    std::mutex mutex_;
};

} // namespace gwpp::headless
