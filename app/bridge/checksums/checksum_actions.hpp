#pragma once
// dataHash and dataHashFile: the MD5, SHA-256 or SHA-512 of a text the page holds, or of a file
// the user picks in the open panel (the page never names a path).

#include "base/digest.hpp"
#include "base/result.hpp"
#include "bridge/routes.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp {

inline constexpr const char* choose_algorithm_message = "Choose MD5, SHA-256 or SHA-512.";
inline constexpr const char* supply_text_message = "Supply the text to checksum.";
inline constexpr const char* use_file_picker_message = "Choose a file with the file picker.";
inline constexpr const char* unreadable_file_message = "The selected file could not be read.";
inline constexpr const char* not_regular_file_message =
    "Choose a regular file to calculate its checksum.";
inline constexpr const char* file_changed_message =
    "The selected file changed while being read. Calculate the checksum again.";

// "md5", "sha256" or "sha512" exactly.
std::optional<base::DigestKind> checksumAlgorithm(const nlohmann::json& value);

// The hex digest of the file from its start to its end, checked not to change while read.
// Tests change the file in afterFirstRead.
Result<std::string> digestOfFile(const std::string& path, base::DigestKind kind,
                                 const std::function<void()>& afterFirstRead = {});

bool serveDataHash(App& app, EditorContext& editor, const nlohmann::json& request,
                   const PageReply& reply);
bool serveDataHashFile(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply);

} // namespace gwpp
