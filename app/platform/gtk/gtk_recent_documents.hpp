#pragma once
// The desktop's recently-used list through GtkRecentManager (recently-used.xbel).

#include "platform/recent_documents.hpp"

namespace gwpp::gtk {

class GtkRecentDocuments final : public platform::RecentDocuments {
public:
    void add(const std::string& path, bool folder) override;
    void move(const std::string& from, const std::string& to, bool folder) override;
    void remove(const std::vector<std::string>& paths) override;
    void clearOwn() override;
};

} // namespace gwpp::gtk
