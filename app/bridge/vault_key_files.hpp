#pragma once
// Export of the personal vault's private key to a file the user chooses, and import of one.
// The page never names a path: the user does, in the panel.

#include "bridge/page_reply.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gwpp {

class App;
class EditorContext;

inline constexpr std::size_t max_vault_key_bytes = 65'536;
inline constexpr const char* default_vault_key_name = "personal-vault.gwppkey";
inline constexpr const char* save_vault_key_title = "Save Personal Vault Private Key";
inline constexpr const char* open_vault_key_title =
    "Choose Personal Vault Private Key (.gwppkey or .pem)";
inline constexpr const char* invalid_private_key_message = "Invalid Private Key data.";
inline constexpr const char* choose_valid_key_file_message =
    "Choose a valid UTF-8 .gwppkey or .pem private key file.";

// The suggested name trimmed of white space and newlines (Unicode's, U+0085 included) at both
// ends; empty after trimming: empty.
std::string trimmedName(std::string_view name);

bool serveSaveVaultKeyFile(App& app, EditorContext& editor, const nlohmann::json& request,
                           const PageReply& reply);
bool serveOpenVaultKeyFile(App& app, EditorContext& editor, const nlohmann::json& request,
                           const PageReply& reply);

} // namespace gwpp
