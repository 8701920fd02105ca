#include "bridge/process_usage_action.hpp"

#include "shell/app.hpp"

namespace gwpp {

ProcessUsageSampler& App::processUsage() {
    if (!processUsage_) processUsage_ = std::make_unique<ProcessUsageSampler>();
    return *processUsage_;
}

// The meter samples on its own queue; the reply goes back on the main queue.
bool serveProcessUsage(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    app.processUsage().values([reply](nlohmann::json values) { reply.value(std::move(values)); });
    return true;
}

} // namespace gwpp
