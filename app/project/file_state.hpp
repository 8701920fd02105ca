#pragma once
// Whether an open document's file changed on disk since the page last read it.

#include "bridge/documents/card_records.hpp"

#include <nlohmann/json.hpp>

namespace gwpp::project {

// One "inspectFiles" entry (a dictionary of strings) in, {"path","state",...} out, the state
// one of "missing", "unreadable", "unchanged", "present", "retry". Never fails.
nlohmann::json fileState(const nlohmann::json& entry, const documents::CardRecords* cards);

// "inspectFiles": the entries when every one is a dictionary of strings, else none.
nlohmann::json inspectFiles(const nlohmann::json& request, const documents::CardRecords* cards);

} // namespace gwpp::project
