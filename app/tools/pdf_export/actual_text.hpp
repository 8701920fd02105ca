#pragma once
// The one pass over a rendered PDF: each page's paragraph tag gets the page's text as its
// actual text, the pages are counted, and the file is written again, compact, with object
// streams.

#include "base/result.hpp"
#include "tools/pdf_export/render_pages.hpp"

#include <string>
#include <sys/types.h>

namespace gwpp::pdf_export {

// Writes output (created here, never replacing a file) with the given mode. The page count,
// or renderFailed when the file cannot be read, its tags do not match the pages, or it
// cannot be written.
Result<std::size_t> tagActualText(const std::string& input, const std::string& output,
                                  const RenderedPages& pages, mode_t mode);

} // namespace gwpp::pdf_export
