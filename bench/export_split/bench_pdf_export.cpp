// The whole export of a text file to out.pdf as the export job runs it, without the panels:
// layout and drawing, the tagging pass, the commit. Prints the page count.
// Usage: bench_pdf_export TEXT OUT.pdf

#include "base/file_reading.hpp"
#include "tools/pdf_export/actual_text.hpp"
#include "tools/pdf_export/destination_stamp.hpp"
#include "tools/pdf_export/render_pages.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace gwpp::pdf_export;
    if (argc != 3) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string out = argv[2];
    const std::string rendered = out + ".rendered", tagged = out + ".tagged";
    ::unlink(rendered.c_str());
    ::unlink(tagged.c_str());
    ::unlink(out.c_str());
    ExportTask task;
    auto pages = renderPages({text, "bench.txt", false, rendered}, task);
    if (!pages) return std::fprintf(stderr, "%s\n", pages.error().c_str()), 1;
    auto count = tagActualText(rendered, tagged, *pages, newFileMode());
    if (!count) return std::fprintf(stderr, "%s\n", count.error().c_str()), 1;
    ::unlink(rendered.c_str());
    if (!commit(out, std::nullopt, tagged)) return 1;
    std::printf("%zu\n", *count);
    return 0;
}
