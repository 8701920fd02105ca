#pragma once
// Where the CSV bytes come from: a regular file read whole, or the request's own text.

#include "common/result.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gwpp::csv_engine {

inline constexpr std::string_view missing_source_message = "Missing CSV path or text.";
inline constexpr std::string_view cannot_inspect_prefix = "Cannot inspect CSV file: ";
inline constexpr std::string_view symlink_refused_message = "Refusing to open symlinked CSV file.";
inline constexpr std::string_view not_regular_message = "Target CSV path is not a regular file.";
inline constexpr std::string_view read_failed_prefix = "Failed to read CSV file: ";

// A whole file in memory: one uninitialised bulk allocation, filled by read(2).
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(std::size_t size);
    char* data() { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    struct Free {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Free> data_;
    std::size_t size_ = 0;
};

// Reads path without following a final link; anything but a regular file is refused.
gwpp::Result<FileBytes> read_regular_file(const std::string& path);

// The text a command works on, its byte-order mark already left out.
struct SourceText {
    FileBytes file;
    std::string_view text;
    bool had_byte_order_mark = false;
};

// A path that is blank after trimming is ignored in favour of text.
gwpp::Result<SourceText> select_source(const std::optional<std::string>& path,
                                       const std::optional<std::string>& text);

// Leaves out EF BB BF at the start; tells whether it was there.
bool strip_byte_order_mark(std::string_view& text);

} // namespace gwpp::csv_engine
