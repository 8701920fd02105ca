/*
 * Builds the command for a start in three steps: the port from the request, the program or else
 * the managed runtime, and a check that the port has a listener. The first step that fails ends
 * the plan with its own sentence, and nothing is started here.
 */
#include "project/skyferry_start.hpp"

#include "project/port_listener.hpp"
#include "tools/skyferry/skyferry_cli.hpp"

#include <cmath>

namespace gwpp::coding {

namespace {

// An integer number within 1...65535; a boolean or a text of digits is none.
std::optional<int> portOf(const nlohmann::json& request) {
    const auto found = request.find("port");
    if (found == request.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    // 8080.0 passes and 80.5 does not. The range is tested before the cast, because converting a
    // double that int cannot hold is undefined.
    if (value != std::floor(value) || value < 1 || value > 65535) return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

Result<StartPlan> skyferryPlan(const nlohmann::json& request, const std::string& homeFolder,
                               const std::optional<std::string>& engineScript) {
    const auto port = portOf(request);
    if (!port) return fail(invalid_port_message);
    std::vector<std::string> command;
    if (auto program = skyferry::locate(homeFolder, skyferry::searchPath())) {
        command = {*program};
    } else if (auto runtime = skyferry::managedRuntimeCommand(engineScript,
                                                              skyferry::managedRuntimeFolder())) {
        command = std::move(*runtime);
    } else {
        return fail(skyferry_missing_message);
    }
    if (!isPortListening(*port))
        return fail("No local server is listening on port " + std::to_string(*port) +
                    ". Start the server for your file or app, or enter its current port.");
    // The port goes last, after whatever arguments the managed runtime's command already has.
    command.push_back(std::to_string(*port));
    return StartPlan{std::move(command), homeFolder, false, {}};
}

} // namespace gwpp::coding
