#pragma once
// Modal open and save panels. A modal panel runs a nested main loop until it is answered.

#include <optional>
#include <string>
#include <vector>

namespace gwpp::platform {

struct OpenPanelSpec {
    bool multipleSelection = false;
};

struct SavePanelSpec {
    std::string suggestedName;
};

class Panels {
public:
    virtual ~Panels() = default;
    // The chosen files in the panel's order, or nothing when it is cancelled.
    virtual std::optional<std::vector<std::string>> runOpen(const OpenPanelSpec& spec) = 0;
    // The chosen path, or nothing when it is cancelled or confirmed without one.
    virtual std::optional<std::string> runSave(const SavePanelSpec& spec) = 0;
};

} // namespace gwpp::platform
