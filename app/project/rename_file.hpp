#pragma once
// Renaming a file in place; its image-card record and its Local History follow it.

#include "bridge/documents/card_records.hpp"
#include "project/local_history.hpp"

#include <nlohmann/json.hpp>

namespace gwpp::project {

inline constexpr const char* invalid_name_message = "Enter a valid file name without folders.";
inline constexpr const char* rename_not_regular_message = "Only regular files can be renamed.";
inline constexpr const char* name_taken_message = "A file with that name already exists.";

// "renameFile": {"path","name","revision"}. Never replaces an existing file; throws AppError.
nlohmann::json renameFile(const nlohmann::json& request, documents::CardRecords* cards,
                          LocalHistory* history = nullptr);

} // namespace gwpp::project
