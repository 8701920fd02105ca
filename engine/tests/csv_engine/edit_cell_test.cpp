// csv_edit_cell: byte preservation, row and column addressing, validation, safe replacement.
#include "csv_engine/csv_engine.hpp"
#include "csv_engine/replace_file.hpp"
#include "temp_folder.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every umask() call of this program comes here, so a test can tell that none was made: a
// call changes the mask of every thread while it looks.
static std::atomic<int> umask_calls{0};
// A definition in the program itself is found before the one in the C library, so library code
// that calls umask() lands here too. It passes the mask on by raw system call, since calling
// umask() would recurse; tests that use the raw call themselves are not counted.
extern "C" mode_t umask(mode_t mask) noexcept {
    ++umask_calls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace gwpp::csv_engine {
namespace {

using EditCell = TempFolderTest;

// The braces fill the request in its field order, with the delimiter second, while this helper
// takes it last so that it can default to a comma. The row is signed because -1 addresses the
// header.
CsvEditCellRequest edit(std::string path, std::int64_t row, std::uint64_t col, std::string value,
                        std::string delimiter = ",") {
    return {std::move(path), std::move(delimiter), row, col, std::move(value)};
}

// Rows count from the first non-blank line after the header, so row 1 of the blank-lines case is
// "3,4", which also keeps its missing final line break. Column 5 on a two-field line adds three
// empty fields, and the header is not widened with it. In the tab case "a,b" needs no quotes,
// because the comma is not the delimiter there.
TEST_F(EditCell, KeepsEveryOtherByte) {
    struct Case {
        const char* name;
        std::string before;
        std::int64_t row;
        std::uint64_t col;
        std::string value;
        std::string after;
    };
    const Case cases[] = {
        {"plain", "a,b\n1,2\n3,4\n", 0, 1, "x", "a,b\n1,x\n3,4\n"},
        {"bom and crlf", "\xEF\xBB\xBFh,i\r\n1,2\r\n3,4\r\n", 1, 0, "z",
         "\xEF\xBB\xBFh,i\r\n1,2\r\nz,4\r\n"},
        {"blank lines kept, not counted", "h,i\n\n1,2\n\n3,4", 1, 1, "q", "h,i\n\n1,2\n\n3,q"},
        {"needless quotes dropped on edited line only", "h,i\n\"1\",2\n\"3\",4\n", 0, 1, "y",
         "h,i\n1,y\n\"3\",4\n"},
        {"value with comma quoted", "h,i\n1,2\n", 0, 0, "a,b", "h,i\n\"a,b\",2\n"},
        {"value with quote doubled", "h,i\n1,2\n", 0, 0, "say \"x\"", "h,i\n\"say \"\"x\"\"\",2\n"},
        {"header row", "h,i\n1,2\n", -1, 1, "j", "h,j\n1,2\n"},
        {"widened", "h,i\n1,2\n", 0, 5, "w", "h,i\n1,2,,,,w\n"},
        {"bytes that are not UTF-8 kept", "h,i\n\xE9t\xE9,2\n", 0, 1, "x", "h,i\n\xE9t\xE9,x\n"},
        {"tab delimiter", "h\ti\n1\t2\n", 0, 0, "a,b", "h\ti\na,b\t2\n"},
    };
    for (const Case& c : cases) {
        std::string file = write("t.csv", c.before);
        // The delimiter is taken from the case's own text: a tab anywhere in it means a
        // tab-separated file.
        auto reply = edit_cell(edit(file, c.row, c.col, c.value,
                                    c.before.find('\t') != std::string::npos ? "\t" : ","));
        ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error();
        EXPECT_TRUE(reply->ok);
        EXPECT_EQ(reply->engine, "vantor-csv");
        EXPECT_EQ(read(file), c.after) << c.name;
        EXPECT_TRUE(others("t.csv").empty()) << c.name;
    }
}

// csv_page numbers a headerless file's rows from its first line; the edit follows.
TEST_F(EditCell, HeaderlessFileEditsTheRowThePageShowed) {
    // The address in the first line marks it as data, so row 0 is line one and the valid rows are
    // 0 and 1. With no header to address, -1 is refused as invalid and not as out of range.
    std::string file = write("t.csv", "ann,a@b.cd\nbob,c@d.ef\n");
    ASSERT_TRUE(edit_cell(edit(file, 0, 0, "anna")).ok());
    EXPECT_EQ(read(file), "anna,a@b.cd\nbob,c@d.ef\n");
    EXPECT_EQ(edit_cell(edit(file, 2, 0, "x")).error(), "Row index out of range.");
    EXPECT_EQ(edit_cell(edit(file, -1, 0, "x")).error(), "Invalid row index.");
}

TEST_F(EditCell, RefusalsLeaveTheFileAsItWas) {
    const std::string original = "h,i\n1,2\n";
    std::string file = write("t.csv", original);
    std::filesystem::create_directory(path("d.csv"));
    // The link points to a file that could be edited directly, so the refusal is about the link
    // itself.
    ASSERT_EQ(::symlink(file.c_str(), path("l.csv").c_str()), 0);
    struct Case {
        CsvEditCellRequest request;
        std::string error;
    };
    // The cases on missing files fail on extension, delimiter or row number, which shows that
    // these are checked before the file is looked at. The largest 64-bit row has to be refused
    // without overflowing when a header line is added to it. The column limit depends on the line:
    // with two fields, index 65538 is refused.
    const Case cases[] = {
        {edit(path("missing.txt"), 0, 0, "x"),
         "Only .csv and .tsv files can be edited via csv_edit_cell."},
        {edit(path("missing.csv"), 0, 0, "x", ";;"), "Unsupported CSV delimiter."},
        {edit(path("missing.csv"), 0, 0, "x", ":"), "Unsupported CSV delimiter."},
        {edit(path("missing.csv"), -2, 0, "x"), "Invalid row index."},
        {edit(file, 1, 0, "x"), "Row index out of range."},
        {edit(file, std::numeric_limits<std::int64_t>::max(), 0, "x"), "Row index out of range."},
        {edit(file, 0, 2 + 65'536, "x"), "Invalid column index."},
        {edit(path("d.csv"), 0, 0, "x"), "Target CSV path is not a regular file."},
        {edit(path("l.csv"), 0, 0, "x"), "Refusing to open symlinked CSV file."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_cell(c.request).error(), c.error) << c.request.path;
        EXPECT_EQ(read(file), original);
    }
    // The highest column index accepted for a two-field line, 65537. This edit succeeds and
    // changes the file, so it has to come after the comparisons with the original.
    EXPECT_TRUE(edit_cell(edit(file, 0, 2 + 65'535, "x")).ok());
}

TEST_F(EditCell, KeepsTheModeAndRefusesAPlantedLink) {
    std::string file = write("t.csv", "h,i\n1,2\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(edit_cell(edit(file, 0, 0, "x")).ok());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    std::string victim = write("victim.txt", "keep me");
    // The temporary name follows from the target path and the prefix, so the test can compute the
    // one the next edit will use. The prefix must stay equal to the one edit_cell passes.
    std::string temp = *temporary_path_for(file, ".gwpp-tmp-");
    ASSERT_EQ(::symlink(victim.c_str(), temp.c_str()), 0);
    auto refused = edit_cell(edit(file, 0, 0, "y"));
    // Creation has to fail on a name that is already taken. Following the link would overwrite the
    // victim file, and the target must still hold the "x" of the first edit.
    EXPECT_TRUE(refused.error().starts_with("Failed to create temporary CSV file: "));
    EXPECT_EQ(read(victim), "keep me");
    EXPECT_EQ(read(file), "h,i\nx,2\n");
}

// Every name a file may have can be edited and arranged: the temporary name is shortened.
TEST_F(EditCell, TheLongestNamesAreEditedAndArrangedInPlace) {
    // 125 two-byte characters and ".csv" make 254 bytes, and the other name makes 255, the usual
    // Linux limit for one name. Neither leaves room for a prefix, and in this one a cut by bytes
    // could fall inside a character.
    std::string two_byte;
    for (int i = 0; i < 125; ++i)
        two_byte += "\xC3\xA9";
    for (const std::string& name : {std::string(251, 'n') + ".csv", two_byte + ".csv"}) {
        std::string file = write(name, "Name,Email\nAnn,a@b.cd\n");
        auto edited = edit_cell(edit(file, 0, 0, "Bea"));
        ASSERT_TRUE(edited.ok()) << name.size() << " bytes: " << edited.error();
        EXPECT_EQ(read(file), "Name,Email\nBea,a@b.cd\n");
        CsvSmartArrangeRequest request;
        request.path = file;
        request.filename = name;
        request.write_in_place = true;
        auto arranged = smart_arrange(request);
        ASSERT_TRUE(arranged.ok()) << name.size() << " bytes: " << arranged.error();
        EXPECT_TRUE(arranged->written_in_place);
        EXPECT_TRUE(others(name).empty());
        // The next round has another name, and others() would report this file as a leftover.
        std::filesystem::remove(file);
    }
}

TEST_F(EditCell, ANewFileGetsTheProcessMaskWithoutChangingIt) {
    // Sets the mask by raw system call, which returns the old one and leaves the counter alone. A
    // mask of 027 turns the default 0666 into 0640, the mode expected below.
    const mode_t before = static_cast<mode_t>(::syscall(SYS_umask, 027));
    const int calls = umask_calls;
    const ReplaceTexts texts{".gwpp-tmp-", "create: ", "flush: ", "rename: "};
    const WritePiece pieces[] = {{"new", "write: "}};
    // The target does not exist yet, so there is no mode to copy. The old mask is put back right
    // after this call and before the first assertion, because a failed assertion leaves the test
    // and would keep 027 for the tests that follow.
    Result<bool> written = replace_file(path("new.csv"), pieces, texts);
    ::syscall(SYS_umask, before);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(umask_calls, calls);
    struct stat info {};
    ASSERT_EQ(::stat(path("new.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(EditCell, FailedStepsRemoveTheTemporaryFile) {
    std::string file = write("t.csv", "h,i\n1,2\n");
    FileCalls failing_write = system_file_calls();
    failing_write.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    FileCalls failing_flush = system_file_calls();
    failing_flush.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    FileCalls failing_rename = system_file_calls();
    failing_rename.rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    const ReplaceTexts texts{".gwpp-tmp-", "Failed to create temporary CSV file: ",
                             "Failed to flush CSV file: ", "Failed to save edited CSV file: "};
    const WritePiece pieces[] = {{"new", "Failed to write CSV prefix: "}};
    // The failures come one step later each time: write, flush, rename. The texts are compared by
    // their beginning because the system's own wording follows.
    EXPECT_TRUE(replace_file(file, pieces, texts, failing_write)
                    .error()
                    .starts_with("Failed to write CSV prefix: "));
    EXPECT_TRUE(replace_file(file, pieces, texts, failing_flush)
                    .error()
                    .starts_with("Failed to flush CSV file: "));
    EXPECT_TRUE(replace_file(file, pieces, texts, failing_rename)
                    .error()
                    .starts_with("Failed to save edited CSV file: "));
    // Checked once after all three failures: the target keeps its old bytes, and no attempt left a
    // temporary file behind.
    EXPECT_EQ(read(file), "h,i\n1,2\n");
    EXPECT_TRUE(others("t.csv").empty());
}

} // namespace
} // namespace gwpp::csv_engine
