/*
 * Turns a text into a PDF in a newly created file and returns the text with the offsets where its
 * pages end. renderPages drives a pipeline: PieceReader cuts the normalised text into paragraphs
 * or parts of them, a LayoutWorker on each laying thread wraps them into positioned glyphs, and
 * the one Drawer puts the lines on pages in text order. The stages refer to the same string by
 * offset, so it must not change while they run. Drawer::finish has to follow the last line,
 * because it shows the last page and completes the file.
 */
#include "tools/pdf_export/render_pages.hpp"

#include "base/characters.hpp"
#include "base/file_errors.hpp"
#include "base/unique_fd.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <pango/pangocairo.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <unistd.h>
#include <unordered_map>

namespace gwpp::pdf_export {

namespace {

// Pango does not wrap a paragraph of some 300,000 characters; longer ones are laid out in
// pieces of at most this size, cut after white space where there is some.
constexpr std::size_t max_piece_bytes = 65'536;
// Either limit closes a chunk: short lines reach 256 pieces first, long ones 128 KiB. Bytes are
// checked before a piece is added, so a chunk can end up past the limit; two pieces of 65,536
// bytes make exactly 131,072 and close it.
constexpr std::size_t chunk_pieces = 256;
constexpr std::size_t chunk_bytes = 128 * 1024;
// 595.28 - 80 = 515.28 points, room for 77 advances of 6.62 points (509.74) but not for 78
// (516.36).
constexpr double text_width = page_width - 2 * page_margin;
constexpr double text_height = page_height - 2 * page_margin;

// Thrown by the drawer to leave the pipeline early, as its stage has no return value;
// parallel_pipeline cancels the remaining work and rethrows it in renderPages.
struct Stop {
    Failure failure;
};

// Every context lays out as the PDF draws: points at 72 per inch, unhinted, unrounded
// advances (rounding makes a 6.62-point advance 7 points, and hinting makes lines taller).
void configure(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    // The context keeps its own copy of the options, and below of the font description, so both
    // are freed here.
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, font_family);
    // Pango counts in 1/1024 of a unit, so 11 points become 11,264. An absolute size is in device
    // units and is not scaled by the resolution.
    pango_font_description_set_absolute_size(font, font_points * PANGO_SCALE);
    pango_context_set_font_description(context, font);
    pango_font_description_free(font);
}

// Byte offsets into the normalised text. "ab\ncd" gives {0, 2, 3} and {3, 5, 5}: the second
// paragraph has no LF, so its content and its piece end together.
struct Piece {
    std::size_t start, contentEnd, end; // the content excludes the paragraph's LF
};

// The font travels as its description text, because a PangoFont belongs to the font map of the
// worker that made it. The glyph numbers have meaning only in that font, so the drawer must load
// the same one from the text.
struct Glyphs {
    std::string font;
    std::vector<cairo_glyph_t> glyphs; // x from the line's start, y from its baseline
};

struct Line {
    std::size_t end; // just past the line's text, its LF included
    std::vector<Glyphs> runs;
};

// The unit passed between the stages: the reader fills the pieces, one worker adds their lines in
// the same order, and the drawer consumes the lines.
struct Chunk {
    std::vector<Piece> pieces;
    std::vector<Line> lines;
};

// Used by one thread at a time, as Pango's font maps, contexts and layouts must not be used
// concurrently. It is kept from chunk to chunk, so fonts are not loaded again for each.
class LayoutWorker {
public:
    LayoutWorker() : map_(pango_cairo_font_map_new()) {
        context_ = pango_font_map_create_context(map_);
        configure(context_);
        layout_ = pango_layout_new(context_);
        pango_layout_set_width(layout_, static_cast<int>(text_width * PANGO_SCALE));
        // Breaks between words, but inside a word that is wider than the line, so a long unbroken
        // string still wraps.
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        // Pango repeats a single stop at its own distance, so tabs fall at 26.5, 53, 79.5 points
        // and so on.
        PangoTabArray* tabs = pango_tab_array_new(1, FALSE);
        pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT,
                                static_cast<int>(tab_interval * PANGO_SCALE));
        pango_layout_set_tabs(layout_, tabs);
        pango_tab_array_free(tabs);
    }
    ~LayoutWorker() {
        g_object_unref(layout_);
        g_object_unref(context_);
        g_object_unref(map_);
    }
    LayoutWorker(const LayoutWorker&) = delete;
    LayoutWorker& operator=(const LayoutWorker&) = delete;

    void lay(const std::string& text, const Piece& piece, std::vector<Line>& lines) {
        // The LF is left out, or Pango would add an empty line after it. Empty content still gives
        // one line without runs, which is how a blank paragraph keeps its height.
        pango_layout_set_text(layout_, text.data() + piece.start,
                              static_cast<int>(piece.contentEnd - piece.start));
        // The list belongs to the layout and is valid only until its text is set again, so all
        // that is needed is copied out below.
        GSList* list = pango_layout_get_lines_readonly(layout_);
        for (GSList* item = list; item; item = item->next) {
            const auto* line = static_cast<PangoLayoutLine*>(item->data);
            Line laid;
            // start_index counts from the piece, not the text: for a piece at 1,000 whose next
            // line starts at 77, this line ends at 1,077. The last line takes piece.end and so
            // covers the LF.
            laid.end = item->next ? piece.start +
                                        static_cast<PangoLayoutLine*>(item->next->data)->start_index
                                  : piece.end;
            double x = 0;
            for (GSList* run = line->runs; run; run = run->next) {
                const auto* glyphItem = static_cast<PangoGlyphItem*>(run->data);
                Glyphs glyphs{fontKey(glyphItem->item->analysis.font), {}};
                const PangoGlyphString* string = glyphItem->glyphs;
                glyphs.glyphs.reserve(static_cast<std::size_t>(string->num_glyphs));
                for (int i = 0; i < string->num_glyphs; ++i) {
                    const PangoGlyphInfo& info = string->glyphs[i];
                    // Tabs and other empty glyphs only advance; so do glyphs no font has.
                    if (info.glyph != PANGO_GLYPH_EMPTY && !(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG))
                        glyphs.glyphs.push_back({info.glyph,
                                                 x + double(info.geometry.x_offset) / PANGO_SCALE,
                                                 double(info.geometry.y_offset) / PANGO_SCALE});
                    // Added for skipped glyphs too, or the text after a tab would move left. x
                    // continues across runs, since each run's glyphs are placed from the start of
                    // the line.
                    x += double(info.geometry.width) / PANGO_SCALE;
                }
                if (!glyphs.glyphs.empty()) laid.runs.push_back(std::move(glyphs));
            }
            lines.push_back(std::move(laid));
        }
    }

private:
    // Describes a font once and then answers from the cache, since this is asked for every run of
    // every line.
    const std::string& fontKey(PangoFont* font) {
        auto found = fontKeys_.find(font);
        if (found != fontKeys_.end()) return found->second;
        PangoFontDescription* description = pango_font_describe_with_absolute_size(font);
        char* text = pango_font_description_to_string(description);
        auto& key = fontKeys_[font];
        key = text;
        g_free(text);
        pango_font_description_free(description);
        return key;
    }

    PangoFontMap* map_;
    PangoContext* context_;
    PangoLayout* layout_;
    std::unordered_map<PangoFont*, std::string> fontKeys_;
};

// The paragraphs of the text in order, long ones in pieces; no empty last paragraph.
class PieceReader {
public:
    explicit PieceReader(const std::string& text) : text_(text) {}
    // Pieces touch without gaps, each starting where the one before ended, so the ends of the last
    // line and the last page equal the text's size. Returns false at the end and leaves piece
    // untouched.
    bool next(Piece& piece) {
        if (at_ >= text_.size()) return false;
        // The paragraph's end is found once, not again for each of its pieces.
        if (lf_ < at_ || lf_ == npos) {
            const void* found = std::memchr(text_.data() + at_, '\n', text_.size() - at_);
            lf_ = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                        : text_.size();
        }
        const std::size_t lf = lf_;
        const bool terminated = lf < text_.size();
        if (lf - at_ <= max_piece_bytes) {
            piece = {at_, lf, terminated ? lf + 1 : lf};
        } else {
            // Steps back from the middle of a UTF-8 character: if byte 65,536 of the piece is the
            // second byte of a two-byte letter, the cut moves to 65,535.
            std::size_t cut = at_ + max_piece_bytes;
            while (cut > at_ && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80)
                --cut;
            // Only the piece's second half is searched, so a paragraph without spaces is not
            // searched again for every piece.
            const std::size_t from = at_ + max_piece_bytes / 2;
            const auto space = std::string_view(text_).substr(from, cut - from).find_last_of(" \t");
            // The space stays with the earlier piece: one at offset 60,000 puts the cut at 60,001.
            // Each piece is laid out by itself, so a cut also starts a new line in the PDF.
            if (space != std::string_view::npos) cut = from + space + 1;
            piece = {at_, cut, cut};
        }
        at_ = piece.end;
        return true;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    const std::string& text_;
    std::size_t at_ = 0;
    std::size_t lf_ = npos; // the LF (or the end) of the paragraph at at_
};

// Cairo expects all bytes to be taken, while write may take fewer: 1,000 of 4,096 leaves 3,096 for
// the next round. An error other than an interruption stays in the surface's status, which finish
// reads.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

// The one drawer: its own fonts, so each is embedded once, and one glyph call per font a page.
class Drawer {
public:
    Drawer(int fd, const RenderRequest& request, ExportTask& task, const RenderOptions& options)
        : task_(task), options_(options), map_(pango_cairo_font_map_new()) {
        context_ = pango_font_map_create_context(map_);
        configure(context_);
        PangoFontMetrics* metrics = pango_context_get_metrics(context_, nullptr, nullptr);
        ascent_ = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
        descent_ = double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        pitch_ = line_height_multiple * (ascent_ + descent_);
        // Rounded down so that the last line stays above the bottom margin: at a pitch of 16
        // points, 761.89 / 16 = 47.6 gives 47 lines.
        linesPerPage_ = static_cast<std::size_t>(std::floor(text_height / pitch_));

        surface_ = cairo_pdf_surface_create_for_stream(writeToFile, &fd_, page_width, page_height);
        fd_ = fd;
        const std::string title(base::firstCharacters(request.name, title_characters));
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_SUBJECT,
                                       request.selection ? "Selected text" : "Document text");
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, creator_name);
        cr_ = cairo_create(surface_);
    }
    // If finish was not reached, destroying the surface still ends the PDF and writes through fd_.
    // The descriptor must therefore outlive the drawer, which is why renderPages declares it
    // first.
    ~Drawer() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        for (auto& [key, font] : fonts_)
            g_object_unref(font);
        g_object_unref(context_);
        g_object_unref(map_);
    }
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    // Cairo reports a failed creation through the status of the surface it returns, not by a null
    // pointer.
    bool usable() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }

    // A page begins only when a line needs it, so a text that exactly fills its last page is not
    // followed by a blank one.
    void draw(const Line& line) {
        if (onPage_ == 0) beginPage(true);
        // The line's box ends at (onPage_ + 1) * pitch_ below the margin and the baseline lies one
        // descent above that. With a pitch of 16 and a descent of 3, the first baseline is at 40 +
        // 16 - 3 = 53.
        const double baseline = page_margin + double(onPage_ + 1) * pitch_ - descent_;
        for (const auto& run : line.runs) {
            auto& glyphs = pageGlyphs_[run.font];
            for (cairo_glyph_t glyph : run.glyphs) {
                glyph.x += page_margin;
                glyph.y += baseline;
                glyphs.push_back(glyph);
            }
        }
        pageEnd_ = line.end;
        if (++onPage_ == linesPerPage_) endPage();
    }

    // Ends the last page and the file; the page ends, or a failure.
    Result<std::vector<std::size_t>> finish() {
        if (onPage_ > 0) endPage();
        if (pageEnds_.empty()) {
            beginPage(false); // an empty text: one white page
            pageEnds_.push_back(0);
        }
        if (tagged_) cairo_tag_end(cr_, "Document");
        // beginPage shows only the page before the one it starts, so the last page is shown here.
        cairo_show_page(cr_);
        if (task_.isStopped()) return failure(ExportError::cancelled);
        // Finishing writes what cairo still holds, so the status is final only after this call.
        cairo_surface_finish(surface_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
            return failure(ExportError::renderFailed);
        return pageEnds_;
    }

private:
    void beginPage(bool withText) {
        if (task_.isStopped()) throw Stop{failure(ExportError::cancelled)};
        // Counts ended pages: with a limit of 3, a text filling exactly three pages passes and the
        // first line of a fourth throws.
        if (pageEnds_.size() >= options_.maxPages) throw Stop{failure(ExportError::tooManyPages)};
        if (!pageEnds_.empty()) cairo_show_page(cr_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_rectangle(cr_, 0, 0, page_width, page_height);
        cairo_fill(cr_);
        if (!withText) return;
        if (!tagged_) {
            // The root closes before the last page is shown, or cairo drops it.
            cairo_tag_begin(cr_, "Document", "");
            tagged_ = true;
        }
        cairo_tag_begin(cr_, "P", "");
    }

    void endPage() {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (auto& [key, glyphs] : pageGlyphs_) {
            // A font used on an earlier page keeps its entry, which may have no glyphs on this
            // one.
            if (glyphs.empty()) continue;
            cairo_set_scaled_font(cr_, scaledFont(key));
            cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
            glyphs.clear();
        }
        cairo_tag_end(cr_, "P");
        onPage_ = 0;
        pageEnds_.push_back(pageEnd_);
        const std::size_t count = pageEnds_.size();
        if (options_.progress && (count == 1 || count % 10 == 0)) options_.progress(count);
    }

    // The result is borrowed from the PangoFont, whose reference fonts_ holds until the drawer is
    // destroyed.
    cairo_scaled_font_t* scaledFont(const std::string& key) {
        auto found = fonts_.find(key);
        if (found == fonts_.end()) {
            PangoFontDescription* description = pango_font_description_from_string(key.c_str());
            PangoFont* font = pango_font_map_load_font(map_, context_, description);
            pango_font_description_free(description);
            if (!font) throw Stop{failure(ExportError::renderFailed)};
            found = fonts_.emplace(key, font).first;
        }
        return pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(found->second));
    }

    ExportTask& task_;
    const RenderOptions& options_;
    PangoFontMap* map_;
    PangoContext* context_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    int fd_ = -1;
    double ascent_ = 0, descent_ = 0, pitch_ = 1;
    std::size_t linesPerPage_ = 1;
    std::size_t onPage_ = 0;
    std::size_t pageEnd_ = 0;
    bool tagged_ = false;
    std::map<std::string, PangoFont*> fonts_;
    std::map<std::string, std::vector<cairo_glyph_t>> pageGlyphs_;
    std::vector<std::size_t> pageEnds_;
};

} // namespace

// Works from CR to CR and copies the bytes between them whole: "a\r\nb\rc" becomes "a\nb\nc", and
// "\r\r\n" becomes two LFs. The result is never longer than the input, so the reserved space is
// enough.
std::string normaliseLineEnds(std::string_view text) {
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const void* found = std::memchr(text.data() + i, '\r', text.size() - i);
        const std::size_t cr =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                  : text.size();
        normal.append(text.substr(i, cr - i));
        if (cr == text.size()) break;
        normal.push_back('\n');
        i = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    return normal;
}

// Size and cancellation are checked before the file is created, so those refusals leave nothing on
// disk. A later failure leaves the partial file at request.path, and removing it is up to the
// caller.
Result<RenderedPages> renderPages(const RenderRequest& request, ExportTask& task,
                                  const RenderOptions& options) {
    if (request.text.size() > max_text_bytes) return failure(ExportError::tooLarge);
    if (task.isStopped()) return failure(ExportError::cancelled);
    // Created here, never found: a file already at the path is refused, not reused.
    const base::UniqueFd fd(
        ::open(request.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return base::writeFailure(errno, request.path);

    RenderedPages rendered;
    rendered.text = normaliseLineEnds(request.text);
    Drawer drawer(fd.get(), request, task, options);
    if (!drawer.usable()) return base::writeFailure(EIO, request.path);

    tbb::enumerable_thread_specific<std::optional<LayoutWorker>> workers;
    PieceReader reader(rendered.text);
    // The number of chunks in flight. A chunk holds its place until it is drawn, so slow drawing
    // holds back reading and bounds memory; with 8 threads, 16 chunks.
    const std::size_t window = 2 * static_cast<std::size_t>(tbb::info::default_concurrency());
    try {
        tbb::parallel_pipeline(
            window, tbb::make_filter<void, std::shared_ptr<Chunk>>(
                        tbb::filter_mode::serial_in_order,
                        [&](tbb::flow_control& control) -> std::shared_ptr<Chunk> {
                            auto chunk = std::make_shared<Chunk>();
                            std::size_t bytes = 0;
                            Piece piece{};
                            while (chunk->pieces.size() < chunk_pieces && bytes < chunk_bytes &&
                                   reader.next(piece)) {
                                chunk->pieces.push_back(piece);
                                bytes += piece.end - piece.start;
                            }
                            // An empty chunk means the reader is at the end; the pipeline drops
                            // the value returned after stop().
                            if (chunk->pieces.empty()) control.stop();
                            return chunk;
                        }) &
                        tbb::make_filter<std::shared_ptr<Chunk>, std::shared_ptr<Chunk>>(
                            tbb::filter_mode::parallel,
                            [&](std::shared_ptr<Chunk> chunk) {
                                auto& worker = workers.local();
                                if (!worker) worker.emplace();
                                for (const auto& piece : chunk->pieces)
                                    worker->lay(rendered.text, piece, chunk->lines);
                                return chunk;
                            }) &
                        tbb::make_filter<std::shared_ptr<Chunk>, void>(
                            tbb::filter_mode::serial_in_order, [&](std::shared_ptr<Chunk> chunk) {
                                // Serial stages may change threads between chunks but handle one
                                // at a time, in reading order, so the drawer and the reader need
                                // no lock.
                                for (const auto& line : chunk->lines)
                                    drawer.draw(line);
                            }));
    } catch (const Stop& stop) {
        return stop.failure;
    }
    auto ends = drawer.finish();
    if (!ends) return ends.failure();
    rendered.pageEnds = std::move(ends).value();
    return rendered;
}

} // namespace gwpp::pdf_export
