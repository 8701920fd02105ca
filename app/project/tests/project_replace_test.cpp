/*
 * Checks projectReplace, which takes changes made of a path, the original text seen in a preview
 * and the new text, and writes all of them or puts the files back. The replace helper turns the
 * outcome into one string, the count of changes or the error's sentence, so a test compares text
 * either way. Tests then read the bytes on disk and ask the local history for the text each file
 * had before.
 */
#include "project/project_replace.hpp"
#include "project/tests/project_fixture.hpp"

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class ProjectReplaceTest : public testing::ProjectFixture {
protected:
    void SetUp() override {
        // The base part must run first: it makes the root that openProject opens and sets base,
        // from which the history paths are built.
        ProjectFixture::SetUp();
        openProject();
        history.emplace(base + "/support/History", base + "/support");
    }
    std::string replace(const json& request, const base::WriteOptions& options = {}) {
        try {
            return std::to_string(
                project::projectReplace(project.roots, request, *history, options));
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
    static json change(const std::string& path, const std::string& original,
                       const std::string& text) {
        return {{"path", path}, {"original", original}, {"text", text}};
    }
    std::size_t snapshots(const std::string& path) { return history->list(path).size(); }

    // Optional because its paths are known only in SetUp. It hides the fixture's pointer of the
    // same name, which stays null, so actions sent through run do not see this store.
    std::optional<project::LocalHistory> history;
};

TEST_F(ProjectReplaceTest, WritesEveryFileInItsOwnEncoding) {
    // The length is given because the zero bytes would end a C string early. The literal is split
    // because the letter a is a hex digit and would be read as part of the \xFE escape.
    const std::string utf16 = write("wide.txt", std::string("\xFF\xFE"
                                                            "a\0b\0",
                                                            6));
    const std::string latin = write("latin.txt", "caf\xE9");
    const std::string same = write("same.txt", "same");
    json changes = {change(utf16, "ab", "a\u00e9b"), change(latin, "caf\u00e9", "caf\u00e9s"),
                    change(same, "same", "same")};
    // A lone E9 byte at the end is not valid UTF-8, so this change names its encoding. The UTF-16
    // file needs no name, as it starts with a byte order mark.
    changes[1]["encoding"] = "windows-1252";
    // The unchanged file counts too, and it also gets a snapshot below.
    EXPECT_EQ(replace({{"changes", changes}}), "3");
    // The mark is kept and the new letter takes two bytes, so 6 bytes become 8.
    EXPECT_EQ(testing::readBytes(utf16), std::string("\xFF\xFE"
                                                     "a\0\xE9\0b\0",
                                                     8));
    EXPECT_EQ(testing::readBytes(latin), "caf\xE9s");
    // History holds the decoded text, not the bytes of the file.
    EXPECT_EQ(history->list(utf16)[0]["text"], "ab");
    EXPECT_EQ(history->list(latin)[0]["text"], "caf\u00e9");
    EXPECT_EQ(snapshots(same), 1u);
    // An empty list is a valid request that writes nothing, while a request with no list at all is
    // refused in the next test.
    EXPECT_EQ(replace({{"changes", json::array()}}), "0");
}

TEST_F(ProjectReplaceTest, RefusalsBeforeAnyWriteChangeNothing) {
    const std::string a = write("a.txt", "one");
    const std::string b = write("b.txt", "two");
    const std::string latin = write("latin.txt", "abc");
    const std::string notes = write("notes.txt", "n");
    fs::create_symlink(a, root + "/link.txt");
    const json md = {{"filename", ""}, {"extensions", {"md"}}};
    const json any = {{"filename", ""}, {"extensions", json::array()}};
    // This character has no byte in Windows-1252, so it fails when the new text is encoded, before
    // a.txt is touched.
    json unencodable = change(latin, "abc", "\u4e00");
    unencodable["encoding"] = "windows-1252";
    struct Case {
        const char* name;
        json request;
        std::string message;
    };
    // Where a case has several changes, the first is a good one for a.txt. Had files been written
    // while later changes were still being checked, a.txt would no longer read "one".
    const Case cases[] = {
        {"no changes", json::object(), "Invalid project replacements."},
        {"a change that is not a dictionary", {{"changes", {1}}}, "Invalid project replacements."},
        {"the third lacks original",
         {{"changes",
           {change(a, "one", "1"), change(b, "two", "2"), {{"path", b}, {"text", "x"}}}}},
         "Invalid project replacement."},
        {"edited after the preview",
         {{"changes", {change(a, "one", "1"), change(b, "TWO", "2")}}},
         "b.txt changed since the preview. Run the preview again."},
        {"a character Windows-1252 cannot hold",
         {{"changes", {change(a, "one", "1"), unencodable}}},
         "Some characters cannot be saved as Windows-1252. Use a Unicode encoding or remove those "
         "characters."},
        {"outside the filter's extensions",
         {{"changes", {change(notes, "n", "m")}}, {"searchFilter", md}},
         "notes.txt is outside the folder search. Run the preview again."},
        {"through a link, with a filter",
         {{"changes", {change(root + "/link.txt", "one", "1")}}, {"searchFilter", any}},
         "a.txt is outside the folder search. Run the preview again."},
        {"a bad filter",
         {{"changes", {change(a, "one", "1")}}, {"searchFilter", 3}},
         "Invalid search file filter."},
        {"outside the project",
         {{"changes", {change(base + "/x.txt", "", "1")}}},
         "This path is outside the project folder."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace(c.request), c.message) << c.name;
        EXPECT_EQ(testing::readBytes(a), "one") << c.name;
        EXPECT_EQ(testing::readBytes(b), "two") << c.name;
        // A refusal leaves no snapshot either, so history is written only after every change has
        // passed.
        EXPECT_EQ(snapshots(a) + snapshots(b), 0u) << c.name;
    }
    // Without a filter both go through: the link leads to a file of the project.
    EXPECT_EQ(
        replace({{"changes", {change(notes, "n", "m"), change(root + "/link.txt", "one", "1")}}}),
        "2");
    EXPECT_EQ(testing::readBytes(a), "1");
    // The write goes to the link's target and does not put a plain file in the link's place.
    EXPECT_TRUE(fs::is_symlink(root + "/link.txt"));
}

TEST_F(ProjectReplaceTest, AFailedWriteRollsBack) {
    const std::string a = write("a.txt", "one");
    const std::string b = write("b.txt", "two");
    // The same file twice: its second check sees the first write.
    EXPECT_EQ(replace({{"changes",
                        {change(a, "one", "1"), change(b, "two", "2"), change(a, "one", "x")}}}),
              "A file changed during replacement.");
    // All three changes pass the first check while a.txt still reads "one". After the first write
    // it reads "1", so the last change stops the run and both files are put back.
    EXPECT_EQ(testing::readBytes(a), "one");
    EXPECT_EQ(testing::readBytes(b), "two");
    EXPECT_EQ(history->list(a)[0]["text"], "one");

    // The third write fails, then so does restoring the second file.
    int renames = 0;
    base::WriteOptions options;
    // The hook is asked at each step of a write; 0 lets the step go on and an errno value makes it
    // fail. Counting only renames gives one count per file written.
    options.injectFailure = [&](base::WriteStep step) {
        if (step != base::WriteStep::rename) return 0;
        ++renames;
        return renames == 3 || renames == 4 ? EIO : 0;
    };
    const std::string c = write("c.txt", "three");
    EXPECT_EQ(replace({{"changes",
                        {change(a, "one", "1"), change(b, "two", "2"), change(c, "three", "3")}}},
                      options),
              "Replacement failed. Restore these files from Local History: " + b);
    // Renames 1 and 2 write a and b, and 3 fails for c. Rollback runs backwards, so 4 is the
    // failed restore of b and 5 restores a.
    EXPECT_EQ(testing::readBytes(a), "one");
    EXPECT_EQ(testing::readBytes(b), "2");
    EXPECT_EQ(testing::readBytes(c), "three");
    // b.txt is left with its new text, so its old text must be in history for the error's advice
    // to work.
    EXPECT_EQ(history->list(b)[0]["text"], "two");
}

} // namespace
} // namespace gwpp
