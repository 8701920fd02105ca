#pragma once
// A clipboard that keeps the last text set on it; a test can make it refuse.

#include "platform/clipboard.hpp"

#include <optional>
#include <string>

namespace gwpp::headless {

class RecordingClipboard final : public platform::Clipboard {
public:
    bool setText(std::string_view text) override {
        ++writes;
        if (refuse) {
            this->text.reset();
            return false;
        }
        this->text = std::string(text);
        return true;
    }

    std::optional<std::string> text;
    bool refuse = false;
    int writes = 0;
};

} // namespace gwpp::headless
