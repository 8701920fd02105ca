// The folder scan: which files are scanned and how their findings are named.
#include "../support/fifo.hpp"
#include "../support/temp_folder.hpp"
#include "security_audit/folder_scan.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gwpp::security_audit {
namespace {

using testing::TempFolder;

namespace fs = std::filesystem;

// Each test builds a throwaway folder, runs the scan on it and compares the reported names and the
// count of files scanned with fixed expectations. A one-line `eval(x)` serves as the known hit, so
// a file that was read shows up as a finding. This helper sorts the names, which frees the
// comparison from the order of the scan, and keeps duplicates, so two findings in one file give
// its name twice. The last test skips the folder listing and hands a path straight to
// `scan_file_chunk`.
std::vector<std::string> files_of(const FolderScan& scan) {
    std::vector<std::string> files;
    for (const AuditFinding& finding : scan.findings)
        files.push_back(finding.file);
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FolderScan, SkipListsExtensionsAndSizeLimit) {
    TempFolder folder;
    const std::string hit = "eval(x)\n";
    // Extensions match in any case (`b.JS`), but the `.min.js` exclusion does not: `x.min.JS` is
    // scanned while `s.min.js` is skipped. `build.ts` shows that a skipped folder name does not
    // exclude a file of that stem.
    const char* scanned[] = {"a.ts",   "b.JS",    "c.py",          "d.rs",     "e.sh",    "f.tsx",
                             "g.jsx",  "h.cjs",   "i.mjs",         "j.php",    "k.htm",   "l.zsh",
                             "m.html", "n.swift", "sub/deep/o.ts", "build.ts", "x.min.JS"};
    // These hold the same hit as the scanned files, so only the name or folder can keep them out:
    // `target/a.rs` is skipped although `d.rs` is scanned.
    const char* skipped[] = {"p.txt",
                             "q.md",
                             "r.cpp",
                             "noext",
                             "s.min.js",
                             "t.d.ts",
                             ".hidden.ts",
                             ".hid/u.ts",
                             "dist/a.ts",
                             "venv/a.py",
                             "build/a.ts",
                             "tests/a.ts",
                             "target/a.rs",
                             "vendor/a.js",
                             "assets/a.js",
                             "__pycache__/a.py",
                             "canary-test/a.js",
                             "node_modules/a.js",
                             ".git/a.js",
                             ".venv/a.py",
                             ".next/a.js",
                             "audit_rules.cpp"};
    for (const char* name : scanned)
        folder.write(name, hit);
    for (const char* name : skipped)
        folder.write(name, hit);
    // Exactly 2 MiB is scanned, one byte more is not.
    folder.write("big/exact.ts", hit + std::string(2'097'152 - hit.size(), ' '));
    // Subtracting the 8 bytes of the hit makes the total exact: 8 + 2,097,145 spaces = 2,097,153
    // bytes.
    folder.write("big/over.ts", hit + std::string(2'097'153 - hit.size(), ' '));
    // Neither `link.ts` nor `linked/in-linked-folder.ts` is expected below: symbolic links to
    // files and to folders are not followed, so each target is reported once, under its real path.
    fs::create_symlink(folder.path() / "a.ts", folder.path() / "link.ts");
    fs::create_directories(folder.path() / "real");
    folder.write("real/in-linked-folder.ts", hit);
    fs::create_directory_symlink(folder.path() / "real", folder.path() / "linked");

    FolderScan scan = scan_folder(folder.path().string());
    std::vector<std::string> expected(std::begin(scanned), std::end(scanned));
    expected.push_back("big/exact.ts");
    expected.push_back("real/in-linked-folder.ts");
    std::sort(expected.begin(), expected.end());
    // 17 names from the list plus the two added make 19.
    EXPECT_EQ(scan.files_scanned, expected.size());
    EXPECT_EQ(files_of(scan), expected);
}

TEST(FolderScan, NamesAreRelativeWithForwardSlashes) {
    TempFolder folder;
    folder.write("sub/x.ts", "\n\neval(x)\n");
    for (const std::string& root :
         {folder.path().string(), folder.path().string() + "/", folder.path().string() + "//"}) {
        FolderScan scan = scan_folder(root);
        ASSERT_EQ(scan.findings.size(), 1u) << root;
        EXPECT_EQ(scan.findings[0].file, "sub/x.ts") << root;
        EXPECT_EQ(scan.findings[0].line, 3u);
    }
    // Leading backslashes of a top-level name go like leading slashes; inner ones become "/".
    struct Row {
        const char* written;
        const char* reported;
    };
    // Each `\\` in the source is one backslash, which on Linux is an ordinary character of a file
    // name. `a\b.ts` is therefore a single file in the top folder, yet it is reported as `a/b.ts`.
    const Row rows[] = {{"\\top.ts", "top.ts"}, {"\\\\two.ts", "two.ts"}, {"a\\b.ts", "a/b.ts"}};
    for (const Row& row : rows) {
        TempFolder named;
        named.write(row.written, "eval(x)\n");
        FolderScan scan = scan_folder(named.path().string());
        ASSERT_EQ(scan.findings.size(), 1u) << row.written;
        EXPECT_EQ(scan.findings[0].file, row.reported) << row.written;
    }
}

TEST(FolderScan, UnreadableAndNonUtf8FilesAreCountedWithoutFindings) {
    TempFolder folder;
    folder.write("bad.ts", "eval(x)\n\xff\n");
    folder.write("good.ts", "eval(x)\n");
    FolderScan scan = scan_folder(folder.path().string());
    EXPECT_EQ(scan.files_scanned, 2u);
    EXPECT_EQ(files_of(scan), (std::vector<std::string>{"good.ts"}));

    // A root that is missing, or is a file, gives an empty scan; an exception here would fail the
    // test.
    EXPECT_EQ(scan_folder(folder.path().string() + "/missing").files_scanned, 0u);
    EXPECT_EQ(scan_folder(folder.path().string() + "/good.ts").files_scanned, 0u);
}

TEST(FolderScan, AFifoIsNeverOpenedForReading) {
    TempFolder folder;
    // The name has a scanned extension, so only the file type can rule it out. Unlike `bad.ts`
    // above, it is not even counted.
    ASSERT_EQ(mkfifo((folder.path() / "pipe.ts").c_str(), 0600), 0);
    folder.write("a.ts", "eval(x)\n");
    FolderScan scan = scan_folder(folder.path().string());
    EXPECT_EQ(scan.files_scanned, 1u);
    EXPECT_EQ(scan.findings.size(), 1u);
}

// A FIFO that was a regular file when the folder was listed: opened by name, it must not wait.
TEST(FolderScan, AFifoReachedByNameIsNotReadAndDoesNotHang) {
    TempFolder folder;
    fs::create_directories(folder.path() / "sub");
    testing::make_fifo(folder / "sub/pipe.ts");
    std::optional<FolderHandle> root = FolderHandle::open_root(folder.path().string());
    ASSERT_TRUE(root);
    // Starts with one placeholder finding, so the final check for empty passes only if the call
    // really ran and replaced it.
    std::vector<AuditFinding> findings{AuditFinding{}};
    // The helper waits for the work to end in both outcomes, so the captured references stay valid
    // and `findings` can be read afterwards.
    EXPECT_TRUE(testing::finishes_without_a_writer(folder / "sub/pipe.ts", [&] {
        findings = scan_file_chunk(*root, {"sub/pipe.ts", "sub/pipe.ts"}, audit_rules());
    }));
    EXPECT_TRUE(findings.empty());
}

} // namespace
} // namespace gwpp::security_audit
