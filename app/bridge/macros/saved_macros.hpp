#pragma once
// The library of saved macros: one JSON file in the support folder that every window shares.
// Read and written only on the saved-macros queue.

#include "base/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gwpp::macros {

inline constexpr const char* library_folder_name = "Macros";
inline constexpr const char* library_file_name = "saved-macros.json";

inline constexpr std::size_t max_macros = 128;
inline constexpr std::size_t max_library_bytes = 8'388'608;
inline constexpr std::size_t max_macro_bytes = 262'144;
inline constexpr std::size_t max_steps = 512;
inline constexpr std::size_t max_step_ranges = 1024;
inline constexpr std::size_t max_edits_and_ranges = 4096;
inline constexpr std::size_t max_name_units = 80;

inline constexpr const char* missing_data_message =
    "The data couldn’t be read because it is missing.";
inline constexpr const char* bad_format_message =
    "The data couldn’t be read because it isn’t in the correct format.";
inline constexpr const char* check_macro_message = "Check the macro name and recording.";
inline constexpr const char* invalid_selection_message =
    "This macro is too large or its selection is invalid.";
inline constexpr const char* invalid_edits_message = "The macro contains invalid edit ranges.";
inline constexpr const char* macro_too_large_message = "This macro is too large to save.";
inline constexpr const char* unreadable_library_message =
    "The saved macro library is too large or unreadable.";
inline constexpr const char* invalid_library_message = "The saved macro library is invalid.";
inline constexpr const char* library_full_message = "The macro library is full.";
inline constexpr const char* library_too_large_message = "The macro library is too large.";

struct Edit {
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::string insert;
};
struct Selection {
    std::int32_t anchor = 0;
    std::int32_t head = 0;
};
struct Step {
    std::vector<Edit> changes;
    std::vector<Selection> ranges;
    std::int64_t main = 0;
};
struct Macro {
    std::string id;
    std::string name;
    std::vector<Step> steps;
};

// "<support folder>/Macros/saved-macros.json"
std::string libraryPath();

// Every key required, integers within their widths (12.0 counts), unknown keys ignored.
Result<Macro> decodeMacro(const nlohmann::json& value);
Result<std::vector<Macro>> decodeLibrary(std::string_view bytes);
// Compact, keys in the order of the fields.
std::string encodeLibrary(const std::vector<Macro>& macros);
std::string encodeMacro(const Macro& macro);

// The first rule the macro breaks, or nothing.
Result<Done> validate(const Macro& macro);

// A missing file (or folder) is the empty library.
Result<std::vector<Macro>> loadLibrary(const std::string& path);
// Writes the library (its folder made 0700) and answers it as read back from the bytes written.
Result<nlohmann::json> saveLibrary(const std::string& path, const std::vector<Macro>& macros);

// Letters, digits, "_" and "-", 1 to 80 of them.
bool isMacroId(std::string_view id);

// Names compare by case folding.
bool sameName(const std::string& a, const std::string& b);

} // namespace gwpp::macros
