// The three CSV commands end to end through the gwpp-engine program.
#include "temp_folder.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Runs the built engine program through a shell, with one JSON request on standard input, and
// keeps its exit status and both output streams. The fixture's run() does this for the tests,
// which then compare the raw reply text. Request and error output live in the test's own folder,
// and a later run in the same test overwrites them.
struct EngineRun {
    int status;
    std::string out;
    std::string err;
};

class EngineCommands : public TempFolderTest {
protected:
    // popen() captures standard output alone, so standard error goes to a file that is read
    // afterwards. The quotes keep a folder name with spaces in one piece. A status of -1 means
    // that the pipe could not be opened or the shell did not exit normally.
    EngineRun run(const std::string& command, const std::string& request) {
        std::string input = write("request.json", request);
        std::string err = path("stderr.txt");
        std::string line =
            std::string(GWPP_ENGINE_PATH) + " " + command + " < '" + input + "' 2> '" + err + "'";
        FILE* pipe = ::popen(line.c_str(), "r");
        EngineRun result{-1, {}, {}};
        if (pipe == nullptr) return result;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            result.out.append(buffer, n);
        // Waits for the program to end, so this must come before the error file is read.
        int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = read(err);
        return result;
    }
};

TEST_F(EngineCommands, PageEditArrange) {
    std::string file = write("t.csv", "name,n\nb,10\na,9\n");
    EngineRun paged =
        run("csv_page",
            "{\"path\":\"" + file + "\",\"filename\":\"t.csv\",\"sort_col\":1,\"sort_dir\":1}");
    ASSERT_EQ(paged.status, 0) << paged.err;
    // Finding the text at position 0 makes this a prefix test, which stops before the elapsed time
    // because that differs between runs. The sort is numeric, 9 before 10, and row_index stays the
    // row's place in the file.
    EXPECT_EQ(
        paged.out.rfind("{\"structured\":true,\"delimiter\":\",\",\"headers\":[\"name\",\"n\"],"
                        "\"total_rows\":2,\"filtered_rows\":2,\"page\":0,\"page_size\":250,"
                        "\"column_count\":2,\"rows\":[{\"row_index\":1,\"cells\":[\"a\",\"9\"]},"
                        "{\"row_index\":0,\"cells\":[\"b\",\"10\"]}],\"elapsed_ms\":",
                        0),
        0u)
        << paged.out;
    EXPECT_NE(paged.out.find(",\"engine\":\"vantor-csv\"}"), std::string::npos);

    // Row 1 is the index the page gave for "a", although that row was shown first; the edit
    // therefore reaches the third line of the file.
    EngineRun edited =
        run("csv_edit_cell", "{\"path\":\"" + file +
                                 "\",\"delimiter\":\",\",\"row_index\":1,\"col_index\":0,"
                                 "\"value\":\"z\"}");
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_EQ(edited.out.rfind("{\"ok\":true,\"elapsed_ms\":", 0), 0u) << edited.out;
    EXPECT_EQ(read(file), "name,n\nb,10\nz,9\n");

    EngineRun arranged =
        run("csv_smart_arrange", "{\"text\":\"Ann - a@b.cd\",\"filename\":\"x.csv\"}");
    ASSERT_EQ(arranged.status, 0) << arranged.err;
    EXPECT_EQ(
        arranged.out.rfind("{\"text\":\"Name,Email\\nAnn,a@b.cd\\n\",\"written_in_place\":false,"
                           "\"headers\":[\"Name\",\"Email\"],\"rows_arranged\":1,"
                           "\"rows_repaired\":1,\"elapsed_ms\":",
                           0),
        0u)
        << arranged.out;
}

TEST_F(EngineCommands, FailuresGoToStandardError) {
    EngineRun missing =
        run("csv_page", "{\"path\":\"" + path("none.csv") + "\",\"filename\":\"t.csv\"}");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_EQ(missing.err.rfind("Cannot inspect CSV file: ", 0), 0u) << missing.err;
    // Row -2 is refused before the path matters, so x.csv need not exist. The message is compared
    // whole and has no line break at its end.
    EngineRun bad_row =
        run("csv_edit_cell", "{\"path\":\"x.csv\",\"delimiter\":\",\",\"row_index\":-2,"
                             "\"col_index\":0,\"value\":\"\"}");
    EXPECT_EQ(bad_row.status, 1);
    EXPECT_EQ(bad_row.err, "Invalid row index.");
}

} // namespace
