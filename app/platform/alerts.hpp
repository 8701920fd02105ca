#pragma once
// Modal alerts. A modal alert runs a nested main loop until it is answered.

#include <optional>
#include <string>
#include <vector>

namespace gwpp::platform {

struct AlertContent {
    std::string message;
    std::string information;
    std::vector<std::string> buttons; // the first is the default
    // The answer when the alert is dismissed without a button; none: the last button.
    std::optional<int> dismissAnswer = std::nullopt;
    // A PNG file shown left of each button's title, by index; empty or missing: none.
    std::vector<std::string> buttonIcons = {};
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Answers the index of the chosen button.
    virtual int runModal(const AlertContent& alert) = 0;
};

} // namespace gwpp::platform
