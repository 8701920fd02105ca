/*
 * Checks which files project search takes and how their text comes back. searchFilter parses the
 * filter in a request, matchesSearchFilter applies it to a file name, and isSearchable judges a
 * path against the roots; these are tested on plain strings. projectDocuments and projectNotes are
 * tested on a real tree, where rows come in walk order and the reply also tells whether something
 * was passed over or cut short.
 */
#include "project/project_search.hpp"
#include "project/search_filter.hpp"
#include "project/tests/project_fixture.hpp"

#include <sys/stat.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(SearchFilterTest, ParseAndMatch) {
    struct Case {
        const char* name;
        json filter;
        const char* file;
        bool matches;
    };
    // Both sides are compared without case and without regard to how accents are stored, so é as
    // one code point equals e followed by U+0301. The name fragment and the extension must both
    // match, but one extension of the list is enough. A list holding only an empty extension
    // becomes an empty list, which lets x.c through.
    const Case cases[] = {
        {"fragment and extension, any case",
         {{"filename", "read"}, {"extensions", {"MD"}}},
         "README.md",
         true},
        {"mixed-case extension", {{"filename", "read"}, {"extensions", {"md"}}}, "Reader.Md", true},
        {"other extension", {{"filename", "read"}, {"extensions", {"md"}}}, "read.txt", false},
        {"a dot file has no extension", {{"filename", ""}, {"extensions", {"md"}}}, ".md", false},
        {"empty filter", {{"filename", ""}, {"extensions", json::array()}}, "anything", true},
        {"empty extensions are dropped", {{"filename", ""}, {"extensions", {""}}}, "x.c", true},
        {"decomposed name, composed filter",
         {{"filename", "caf\u00e9"}, {"extensions", json::array()}},
         "Cafe\u0301.txt",
         true},
        {"composed name, decomposed filter",
         {{"filename", "CAFE\u0301"}, {"extensions", json::array()}},
         "caf\u00e9.md",
         true},
        {"non-ASCII lower-casing",
         {{"filename", "\u00c4RGER"}, {"extensions", json::array()}},
         "\u00e4rger.txt",
         true},
        {"two extensions", {{"filename", ""}, {"extensions", {"md", "txt"}}}, "a.txt", true},
    };
    for (const auto& c : cases) {
        const auto filter = project::searchFilter({{"searchFilter", c.filter}});
        ASSERT_TRUE(filter) << c.name;
        EXPECT_EQ(project::matchesSearchFilter(c.file, *filter), c.matches) << c.name;
    }
    // A request without the key has no filter and is no error; a key that holds null is refused
    // below.
    EXPECT_FALSE(project::searchFilter(json::object()));
    // A filter must be an object with a string filename and an array of string extensions. Each
    // value here breaks one part of that.
    for (const json& bad : {json("md"), json({{"filename", "a"}, {"extensions", "md"}}),
                            json({{"extensions", json::array()}}), json({{"filename", "a"}}),
                            json({{"filename", 1}, {"extensions", json::array()}}),
                            json({{"filename", ""}, {"extensions", {1}}}), json(nullptr)}) {
        try {
            project::searchFilter({{"searchFilter", bad}});
            ADD_FAILURE() << bad.dump();
        } catch (const AppError& failure) {
            EXPECT_STREQ(failure.what(), "Invalid search file filter.") << bad.dump();
        }
    }
}

TEST(SearchFilterTest, Searchable) {
    const std::vector<std::string> roots = {"/p", "/p/inner"};
    // A root itself is not searchable, only what lies below it. Build, dist and coverage are
    // matched in any case but only as folders, so coverage.md passes, while node_modules needs its
    // exact case. A leading dot rules out files as well as folders. /p2 begins with the same
    // letters as /p, so the root must be compared up to a separator.
    const std::pair<const char*, bool> cases[] = {
        {"/p", false},
        {"/p/inner", false},
        {"/p/a.txt", true},
        {"/p/coverage.md", true},
        {"/p/Coverage/a.md", false},
        {"/p/src/build/a.c", false},
        {"/p/inner/Dist/a.c", false},
        {"/p/.hidden/a.txt", false},
        {"/p/.env", false},
        {"/p/node_modules/x.js", false},
        {"/p/Node_Modules/x.js", true},
        {"/p2/a.txt", false},
        {"/elsewhere/a.txt", false},
    };
    for (const auto& [path, searchable] : cases)
        EXPECT_EQ(project::isSearchable(path, roots), searchable) << path;
}

class ProjectSearchTest : public testing::ProjectFixture {
protected:
    std::vector<std::string> names(const json& reply) {
        std::vector<std::string> out;
        for (const auto& row : reply["documents"])
            out.push_back(row["name"]);
        return out;
    }
};

TEST_F(ProjectSearchTest, DocumentsSkipWhatIsNotSearchableText) {
    write("a.txt", "alpha");
    write("build.md", "root file named build");
    write("big.txt", std::string(6 * 1024 * 1024, 'x'));
    write("image.bin", std::string("\x89PNG\0\0\x01", 7));
    // Half of these bytes are zero, as in a binary file, but the byte order mark makes it text,
    // and it comes back as "hi".
    write("utf16.txt", std::string("\xFF\xFEh\0i\0", 6));
    write("build/out.txt", "left out");
    write("Dist/out.txt", "left out");
    write(".venv/lib.py", "left out");
    write("src/deep.c", "int x;");
    // Opening a FIFO to read can block until something writes to it, so the walk has to pass it
    // over by its type.
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    openProject();

    const json reply = run("projectDocuments");
    // Files in build, Dist and .venv give no row and are not in the skipped count either. The
    // root's own files come before src/deep.c.
    EXPECT_EQ(names(reply), (std::vector<std::string>{"a.txt", "build.md", "utf16.txt", "deep.c"}));
    EXPECT_EQ(reply["documents"][2],
              json({{"name", "utf16.txt"}, {"path", root + "/utf16.txt"}, {"text", "hi"}}));
    EXPECT_EQ(reply["skipped"], 3); // big.txt, image.bin, the FIFO

    // The filter passes rows over without counting them.
    const json filtered =
        run("projectDocuments", {{"searchFilter", {{"filename", ""}, {"extensions", {"md"}}}}});
    EXPECT_EQ(filtered, json({{"documents",
                               {{{"name", "build.md"},
                                 {"path", root + "/build.md"},
                                 {"text", "root file named build"}}}},
                              {"skipped", 0}}));
    EXPECT_EQ(run("projectDocuments", {{"searchFilter", "md"}})["error"],
              "Invalid search file filter.");
    project = {};
    EXPECT_EQ(run("projectDocuments")["error"], "Open a project folder first.");
}

TEST_F(ProjectSearchTest, DocumentsStopAtTheByteBudget) {
    write("a.txt", std::string(40, 'a'));
    write("b.txt", std::string(40, 'b'));
    write("c.txt", std::string(10, 'c'));
    write("d.txt", std::string(30, 'd'));
    openProject();
    // 40 + 40 fit in 90; d would pass 90 after c.
    const json reply = project::projectDocuments(project.roots, json::object(), 90);
    // c.txt brings the total to exactly 90 and is still taken, so the limit itself is allowed.
    EXPECT_EQ(names(reply), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(reply["skipped"], 1);
    // This is 256 MiB, counted in bytes.
    EXPECT_EQ(project::documents_budget, 268'435'456u);
}

TEST_F(ProjectSearchTest, NotesListLinksOnlyWithinTheirBounds) {
    write("linked.md", "see [[other]]");
    write("plain.md", "no links here");
    write("open.md", "[[open]]");
    write("code.c", "[[not a note]]");
    // The filler alone is 4.5 MiB, with the link after it. The note keeps its row with empty text,
    // and the reply marks this as limited, not as skipped.
    write("large.markdown", std::string(4'718'592, 'x') + "[[x]]");
    openProject();
    const json reply = run("projectNotes", {{"openPaths", {root + "/open.md"}}});
    // Only notes get rows, so code.c is absent, and open.md is left out because the request names
    // it as open. Text is sent only for a note with a link; plain.md has an empty text.
    json expected = {
        {"documents",
         {{{"name", "large.markdown"}, {"path", root + "/large.markdown"}, {"text", ""}},
          {{"name", "linked.md"}, {"path", root + "/linked.md"}, {"text", "see [[other]]"}},
          {{"name", "plain.md"}, {"path", root + "/plain.md"}, {"text", ""}}}},
        {"limited", true},
        {"skipped", 0}};
    EXPECT_EQ(reply, expected);
    project = {};
    // With no project open this action gives an empty reply, where projectDocuments gives an
    // error.
    EXPECT_EQ(run("projectNotes"),
              json({{"documents", json::array()}, {"limited", false}, {"skipped", 0}}));
}

TEST_F(ProjectSearchTest, NotesStopAtAThousandRows) {
    // Only 600 of the 1200 notes hold a link, so reaching 1000 rows shows that notes without links
    // count towards the limit too.
    for (int i = 0; i < 1200; ++i)
        write("notes/n" + std::to_string(i) + ".txt", i % 2 ? "[[x]]" : "");
    openProject();
    const json reply = run("projectNotes");
    EXPECT_EQ(reply["documents"].size(), 1000u);
    EXPECT_EQ(reply["limited"], true);
}

} // namespace
} // namespace gwpp
