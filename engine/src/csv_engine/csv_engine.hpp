#pragma once
// The CSV commands as the request frame calls them: each takes the whole request and returns
// its complete reply or one sentence that the frame passes on unchanged.

#include "common/result.hpp"
#include "wire/replies.hpp"
#include "wire/requests.hpp"

namespace gwpp::csv_engine {

Result<CsvPageReply> page(const CsvPageRequest& request);
Result<CsvEditCellReply> edit_cell(const CsvEditCellRequest& request);
Result<CsvSmartArrangeReply> smart_arrange(const CsvSmartArrangeRequest& request);

} // namespace gwpp::csv_engine
