/*
 * Links each export failure to its sentence and to the general Failure type. The number of an
 * ExportError serves both as the index of its text and as the failure's code, which is later used
 * to recognise it.
 */
#pragma once
// The export's own failures, each with the sentence the user reads.

#include "base/result.hpp"

#include <cstdint>
#include <string_view>

namespace gwpp::pdf_export {

// The order must match export_error_texts, which textOf indexes without a check: tooLarge is 2 and
// takes the third text.
enum class ExportError : std::uint8_t {
    cancelled,
    renderFailed,
    tooLarge,
    tooManyPages,
    destinationChanged,
    sourceProtected,
};

inline constexpr std::string_view export_error_texts[] = {
    "PDF export cancelled.",
    "The text could not be laid out as a PDF.",
    "Export up to 64 MB of text at a time. Select a smaller range to export this document.",
    "This export exceeds 20,000 pages. Select a smaller range to export.",
    "The selected PDF changed during export. Export again to choose where to save it.",
    "Choose a different file. PDF export cannot replace the source document.",
};

inline constexpr const char* export_error_domain = "Glyphwick++ PDF Export";

inline std::string_view textOf(ExportError error) {
    return export_error_texts[static_cast<std::size_t>(error)];
}

inline Failure failure(ExportError error) {
    return Failure{std::string(textOf(error)), export_error_domain, static_cast<int>(error)};
}

// The code alone is not enough, because an errno in another domain can have the same number.
inline bool is(const Failure& failure, ExportError error) {
    return failure.domain == export_error_domain && failure.code == static_cast<int>(error);
}

// 64 * 1024 * 1024. The texts above name this limit and the next one, so they must change
// together.
inline constexpr std::size_t max_text_bytes = 67'108'864;
inline constexpr std::size_t max_pages = 20'000;

} // namespace gwpp::pdf_export
