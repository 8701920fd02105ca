// Placeholder until the CSV tools land: every command refuses honestly.
#include "csv_engine/csv_engine.hpp"
#include "wire/not_available.hpp"

namespace gwpp::csv_engine {

Result<CsvPageReply> page(const CsvPageRequest&) {
    return fail(std::string(command_not_available));
}

Result<CsvEditCellReply> edit_cell(const CsvEditCellRequest&) {
    return fail(std::string(command_not_available));
}

Result<CsvSmartArrangeReply> smart_arrange(const CsvSmartArrangeRequest&) {
    return fail(std::string(command_not_available));
}

} // namespace gwpp::csv_engine
