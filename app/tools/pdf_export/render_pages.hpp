#pragma once
// Laying a plain text out as a tagged A4 PDF: monospaced 11-point lines, word wrap, one
// paragraph tag per page. Lines are laid out in parallel a bounded window ahead of the one
// drawer, which checks the export's flag before every page.

#include "base/result.hpp"
#include "tools/pdf_export/export_error.hpp"
#include "tools/pdf_export/export_task.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::pdf_export {

inline constexpr double page_width = 595.28;
inline constexpr double page_height = 841.89;
inline constexpr double page_margin = 40;
inline constexpr const char* font_family = "DejaVu Sans Mono";
inline constexpr double font_points = 11;
inline constexpr double line_height_multiple = 1.25;
inline constexpr double tab_interval = 26.5;
inline constexpr std::size_t title_characters = 512;
inline constexpr const char* creator_name = "Glyphwick++";

struct RenderRequest {
    std::string_view text;
    std::string name;
    bool selection = false;
    std::string path; // the temporary PDF; must not exist
};

struct RenderedPages {
    std::string text;                  // with line ends made LF
    std::vector<std::size_t> pageEnds; // where each page's text ends in text
};

struct RenderOptions {
    std::size_t maxPages = max_pages;
    // Told the page count after page 1 and every tenth page, on the rendering thread.
    std::function<void(std::size_t)> progress;
};

// CR LF, then a remaining CR, become LF.
std::string normaliseLineEnds(std::string_view text);

Result<RenderedPages> renderPages(const RenderRequest& request, ExportTask& task,
                                  const RenderOptions& options = {});

} // namespace gwpp::pdf_export
