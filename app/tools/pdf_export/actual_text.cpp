/*
 * Adds each page's text to the tags of a rendered PDF and writes the result to a new file with
 * qpdf. The output is created first, then the input is read, its pages and paragraph tags are
 * matched with the rendered pages, and the changed document is written and synced. A mismatch or a
 * qpdf error is thrown inside the function and leaves it as renderFailed.
 */
#include "tools/pdf_export/actual_text.hpp"

#include "base/file_errors.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::pdf_export {

namespace {

// The paragraph elements below the structure root, in document order.
std::vector<QPDFObjectHandle> paragraphs(QPDFObjectHandle element) {
    // /K may hold one element or an array of them, so both are followed. Numbers and missing keys
    // add nothing, and the search stops at a /P, so a paragraph inside another is not counted.
    std::vector<QPDFObjectHandle> found;
    if (element.isArray()) {
        for (int i = 0; i < element.getArrayNItems(); ++i) {
            auto inner = paragraphs(element.getArrayItem(i));
            found.insert(found.end(), inner.begin(), inner.end());
        }
    } else if (element.isDictionary()) {
        auto type = element.getKey("/S");
        if (type.isName() && type.getName() == "/P") return {element};
        return paragraphs(element.getKey("/K"));
    }
    return found;
}

} // namespace

Result<std::size_t> tagActualText(const std::string& input, const std::string& output,
                                  const RenderedPages& pages, mode_t mode) {
    // O_EXCL makes the call fail if the name exists, even as a link. The file stays private to its
    // owner until the final mode is set after writing.
    const int fd =
        ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return base::writeFailure(errno, output);
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return base::writeFailure(errno, output);
    }
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(input.c_str());
        auto all = QPDFPageDocumentHelper(pdf).getAllPages();
        auto tagged = paragraphs(pdf.getRoot().getKey("/StructTreeRoot"));
        if (all.size() != pages.pageEnds.size()) throw std::runtime_error("page count");
        // An empty text has one untagged page; every other page has exactly one paragraph.
        if (!pages.text.empty()) {
            if (tagged.size() != all.size()) throw std::runtime_error("paragraph count");
            std::map<QPDFObjGen, std::size_t> pageIndex;
            for (std::size_t i = 0; i < all.size(); ++i)
                pageIndex[all[i].getObjectHandle().getObjGen()] = i;
            // A tag is matched through the page object its /Pg refers to, since the order of the
            // tags need not be that of the pages. Without a usable reference its own position is
            // taken.
            for (std::size_t i = 0; i < tagged.size(); ++i) {
                auto page = tagged[i].getKey("/Pg");
                const auto found =
                    page.isIndirect() ? pageIndex.find(page.getObjGen()) : pageIndex.end();
                const std::size_t index = found == pageIndex.end() ? i : found->second;
                // pageEnds holds the end of each page within the whole text. With ends 5 and 12,
                // page 0 takes 5 bytes from 0 and page 1 takes 7 bytes from 5.
                const std::size_t start = index == 0 ? 0 : pages.pageEnds[index - 1];
                tagged[i].replaceKey("/ActualText",
                                     QPDFObjectHandle::newUnicodeString(
                                         pages.text.substr(start, pages.pageEnds[index] - start)));
            }
        }
        QPDFWriter writer(pdf);
        // false leaves the file open after writing, because it is still needed for the mode and
        // the sync.
        writer.setOutputFile(output.c_str(), file, false);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
        // fflush must come before fsync, which cannot see what is still in the stdio buffer.
        if (std::fflush(file) != 0 || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
            throw std::runtime_error("write");
        std::fclose(file);
        return all.size();
    } catch (const std::exception&) {
        // The partly written output stays on disk; runExport removes it with its folder.
        std::fclose(file);
        return failure(ExportError::renderFailed);
    }
}

} // namespace gwpp::pdf_export
