#pragma once
// Formatting Python text with black: the system's Python runs it on a private copy of the
// text in a folder of its own, under a time limit, with nothing left behind.

#include <string>

namespace gwpp::project {

inline constexpr const char* python_format_too_long =
    "Python formatting took too long and was stopped.";
inline constexpr const char* python_format_failed = "Python formatting failed.";

struct PythonFormatSettings {
    std::string python = "/usr/bin/python3";
    std::string modulesFolder; // searched first for black; may be empty or missing
    std::string tempParent;    // private to the user; each call makes a 0700 folder inside
    double limitSeconds = 300.0;
};

// $XDG_RUNTIME_DIR when it is set, else the application's cache folder: never the shared /tmp,
// where others could read the text or plant a pyproject.toml for black to find.
std::string pythonFormatTempParent();

// The formatted text; throws AppError with black's own output when it refuses the text, with
// the time-limit sentence, or with the system's reason for any other failure.
std::string pythonFormat(const std::string& text, const PythonFormatSettings& settings);

} // namespace gwpp::project
