#pragma once
// Writing a split: the parts go into a hidden 0700 staging folder in the destination, which is
// renamed to "<base>-parts" in one step that never replaces anything. The result folder comes
// into being complete, or not at all.

#include "base/result.hpp"
#include "bridge/documents/document_encoding.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace gwpp::split_file {

inline constexpr const char* split_error_domain = "Glyphwick++ Split Large File";
inline constexpr std::string_view too_few_lines_message = "Enter at least one line per file.";
inline constexpr std::string_view empty_document_message = "This document is empty.";
inline constexpr std::string_view already_exists_suffix =
    " already exists. Choose another destination folder.";

struct SplitRequest {
    std::string name;
    std::string_view text; // UTF-8
    std::uint64_t linesPerPart = 0;
    documents::DocumentEncoding encoding = documents::DocumentEncoding::utf8;
    std::string destination; // the chosen folder
};

struct SplitOutcome {
    std::size_t count = 0;
    std::string folder; // absolute path of the result folder
};

struct SplitHooks {
    // After each part is written: parts written so far, and the part count.
    std::function<void(std::size_t written, std::size_t total)> progress;
    // Tests take the result name here, between the check and the rename.
    std::function<void()> beforeRename;
};

Result<SplitOutcome> writeSplitParts(const SplitRequest& request, const SplitHooks& hooks = {});

} // namespace gwpp::split_file
