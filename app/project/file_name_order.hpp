#pragma once
// The order file browsers show names in: case-insensitive, digit runs compared by value,
// after the user's locale.

#include <memory>
#include <string_view>

struct UCollator;

namespace gwpp::project {

class FileNameOrder {
public:
    FileNameOrder();
    ~FileNameOrder();
    FileNameOrder(const FileNameOrder&) = delete;
    FileNameOrder& operator=(const FileNameOrder&) = delete;

    // Strictly before; names are UTF-8. Not for use from two threads at once.
    bool before(std::string_view a, std::string_view b) const;

private:
    UCollator* collator_;
};

} // namespace gwpp::project
