#pragma once
// Moving a file to the Trash, deleting it for good, or asking whether it is still there.

#include "bridge/documents/card_records.hpp"
#include "platform/file_manager.hpp"
#include "project/local_history.hpp"

#include <nlohmann/json.hpp>

namespace gwpp::project {

inline constexpr const char* delete_mode_message = "Choose Trash or permanent deletion.";
inline constexpr const char* delete_folder_message = "Only files can be deleted from the editor.";
inline constexpr const char* delete_special_message = "Only regular files can be deleted.";

// "deleteFile" with "mode" "trash" (the default), "permanent" or "check". Throws AppError.
nlohmann::json deleteFile(const nlohmann::json& request, platform::FileManager& files,
                          documents::CardRecords* cards, LocalHistory* history = nullptr);

} // namespace gwpp::project
