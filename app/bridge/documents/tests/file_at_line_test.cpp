#include "base/tests/temp_folder.hpp"
#include "bridge/documents/file_at_line.hpp"

#include <gtest/gtest.h>

namespace gwpp::documents {
namespace {

using testing::TempFolder;
using testing::writeBytes;

TEST(FileAtLine, ALineSuffixCountsOnlyWhenNoFileHasThatName) {
    TempFolder folder;
    writeBytes(folder.file("main.c"), "int main;\n");
    writeBytes(folder.file("odd:7"), "named with a colon\n");
    writeBytes(folder.file("odd"), "the shorter name\n");
    struct Case {
        std::string argument;
        std::string path;
        std::optional<std::size_t> line;
    };
    const Case cases[] = {
        {"main.c:12", "main.c", 12},
        {"main.c", "main.c", std::nullopt},
        {"odd:7", "odd:7", std::nullopt},             // a real file of that name
        {"missing.c:3", "missing.c:3", std::nullopt}, // nothing to open either way
        {"main.c:0", "main.c", std::nullopt},         // no line 0: the file from its start
        {"main.c:", "main.c:", std::nullopt},         // no digits
        {"main.c:1x", "main.c:1x", std::nullopt},     // not a number
        {"main.c:-4", "main.c:-4", std::nullopt},     // no sign
        {"main.c:12345678901", "main.c:12345678901", std::nullopt}, // too long a number
    };
    for (const auto& c : cases) {
        const auto found = fileAtLine(folder.file(c.argument));
        EXPECT_EQ(found.path, folder.file(c.path)) << c.argument;
        EXPECT_EQ(found.line, c.line) << c.argument;
    }
}

} // namespace
} // namespace gwpp::documents
