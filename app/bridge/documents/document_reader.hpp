#pragma once
// Reading files into the rows the editor page opens: decoded text with its encoding and
// revision, or one error sentence for that file alone.

#include "document_encoding.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gwpp::documents {

// {"name","path","text","encoding"} plus "revision" when the file did not change while it was
// read; or {"name","error"}. Never fails.
nlohmann::json readDocument(const std::string& path, std::optional<DocumentEncoding> requested,
                            std::optional<DocumentEncoding> fallback);

// One row per path, in order.
nlohmann::json readDocuments(const std::vector<std::string>& paths,
                             std::optional<DocumentEncoding> requested,
                             std::optional<DocumentEncoding> fallback);

// Whether the file holds exactly text in the encoding named by the request value (missing or
// null: UTF-8) and did not change while it was read. betweenStats runs after the first status
// read (tests change the file there). Never fails.
bool fileHoldsText(std::string_view text, const nlohmann::json* encodingValue,
                   const std::string& path, const std::function<void()>& betweenStats = {});

// Each path as given, or null where there is none.
nlohmann::json pathListWithNulls(const std::vector<std::optional<std::string>>& paths);

} // namespace gwpp::documents
