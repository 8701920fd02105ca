#pragma once
// A clipboard in memory: the last text or representations written, what a test offers; a test
// can make it refuse writes.

#include "platform/clipboard.hpp"

#include <optional>
#include <string>

namespace gwpp::headless {

class RecordingClipboard final : public platform::Clipboard {
public:
    bool setText(std::string_view text) override {
        ++writes;
        offered.clear();
        if (refuse) {
            this->contents.reset();
            return false;
        }
        this->contents = std::string(text);
        return true;
    }
    std::optional<std::string> text() override { return contents; }
    std::vector<std::string> types() override {
        std::vector<std::string> names;
        for (const auto& form : offered)
            names.push_back(form.type);
        return names;
    }
    std::optional<std::string> data(const std::string& type) override {
        for (const auto& form : offered)
            if (form.type == type) return form.bytes;
        return std::nullopt;
    }
    bool write(std::vector<platform::ClipboardData> representations) override {
        ++writes;
        contents.reset();
        offered.clear();
        if (refuse) return false;
        offered = std::move(representations);
        return true;
    }

    // The text on the clipboard (the last set), and the typed forms it offers.
    std::optional<std::string> contents;
    std::vector<platform::ClipboardData> offered;
    bool refuse = false;
    int writes = 0;
};

} // namespace gwpp::headless
