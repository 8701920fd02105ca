#pragma once
// The page's two sealed texts, each kept in an owner-only file of its own beside the session:
// saveVaultSeal, loadVaultSeal, savePersonalKeyVault and loadPersonalKeyVault.

#include "bridge/page_reply.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gwpp {

class App;
class EditorContext;

inline constexpr const char* vault_seal_file_name = "vault-shield.seal";
inline constexpr std::size_t vault_seal_limit = 65'536;
inline constexpr const char* personal_key_file_name = "vault-personal-key.seal";
inline constexpr std::size_t personal_key_limit = 262'144;
inline constexpr const char* invalid_seal_message = "Invalid vault seal payload.";

bool serveSaveVaultSeal(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);
bool serveLoadVaultSeal(App& app, EditorContext& editor, const nlohmann::json& request,
                        const PageReply& reply);
bool serveSavePersonalKeyVault(App& app, EditorContext& editor, const nlohmann::json& request,
                               const PageReply& reply);
bool serveLoadPersonalKeyVault(App& app, EditorContext& editor, const nlohmann::json& request,
                               const PageReply& reply);

// On the recovery queue; they answer through `reply`. No text removes the file.
void persistSupportFile(App& app, std::optional<std::string> text, const std::string& name,
                        std::size_t limit, const PageReply& reply);
void restoreSupportFile(App& app, const std::string& name, std::size_t limit,
                        const PageReply& reply);

} // namespace gwpp
