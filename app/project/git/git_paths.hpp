#pragma once
// The path rules for everything that reaches git or comes back from it.

#include <optional>
#include <string>
#include <string_view>

namespace gwpp::git {

// An absolute path of at most 1,023 bytes without NUL, links resolved and standardized.
std::optional<std::string> resolvedFolder(std::string_view path);

// The nearest folder upwards from the path that holds a ".git" entry of any type.
std::optional<std::string> repositoryRoot(std::string_view path);

// Non-empty, no NUL, at most 1,023 bytes, no empty, ".", ".." or ".git" (any case) piece.
bool isSafeRelativePath(std::string_view path);

// root + "/" + relative ("/" + relative when root is "/"); none for an unsafe relative path.
std::optional<std::string> joinPath(std::string_view root, std::string_view relative);

} // namespace gwpp::git
