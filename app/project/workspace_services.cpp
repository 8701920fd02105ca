#include "project/workspace_services.hpp"

#include "base/app_error.hpp"
#include "base/atomic_file_writer.hpp"

namespace gwpp {

void WorkspaceServices::afterSave(bool /*skipHistory*/, const nlohmann::json& /*request*/,
                                  const std::string& destination,
                                  std::optional<documents::DocumentEncoding> /*loadEncoding*/,
                                  std::string_view bytes, std::string_view /*text*/) {
    auto written = base::writeFileAtomically(destination, bytes);
    if (!written) {
        const auto& failure = written.failure();
        throw AppError(failure.message, failure.domain, failure.code);
    }
}

} // namespace gwpp
