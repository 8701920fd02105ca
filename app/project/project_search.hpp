#pragma once
// The texts a project search runs over: every searchable file, or the project's notes.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gwpp::project {

inline constexpr std::size_t text_limit = 5'242'880;
// Beyond this many file bytes in one request the rest is counted as skipped: a search of a
// home folder must not take the memory of every window's unsaved work.
inline constexpr std::size_t documents_budget = 268'435'456;
inline constexpr std::size_t note_size_limit = 4'194'304;
inline constexpr std::size_t notes_budget = 12'582'912;
inline constexpr std::size_t note_text_limit = 2'000'000; // UTF-16 code units
inline constexpr std::size_t note_rows_limit = 1'000;

// "projectDocuments": {"documents": [{"name","path","text"}], "skipped"}. Throws AppError.
nlohmann::json projectDocuments(const std::vector<std::string>& roots,
                                const nlohmann::json& request,
                                std::size_t budget = documents_budget);

// "projectNotes": {"documents", "limited", "skipped"}; a note's text only when it links.
nlohmann::json listNotes(const std::vector<std::string>& roots, const nlohmann::json& request);

} // namespace gwpp::project
