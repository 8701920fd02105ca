#pragma once
// The Skyferry installer's auto-check hook in ~/.zshrc starts a background command in every
// interactive shell. The repair wraps exactly that one line in a subshell whose errors are
// discarded, only when the line has precisely the vendor's form; nothing else changes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::skyferry {

inline constexpr std::size_t max_shell_profile_bytes = 1'048'576;

// The repaired bytes, or none when no line was changed.
std::optional<std::string> patchShellHook(std::string_view bytes);

// Repairs ~/.zshrc in place when that is needed and safe; silent on every failure.
// `beforeReplace` runs between the write and the second look at the file (tests change the
// file there).
void installShellHook(const std::string& home, const std::function<void()>& beforeReplace = {});

} // namespace gwpp::skyferry
