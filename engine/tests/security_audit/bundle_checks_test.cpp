// Bundle checks on small fixture bundles, and on the bundle this build produced.
#include "../support/fifo.hpp"
#include "../support/temp_folder.hpp"
#include "security_audit/bundle_checks.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gwpp::security_audit {
namespace {

using testing::TempFolder;

namespace fs = std::filesystem;

// A policy that passes the check. The data: source for images is accepted, since it names no
// remote origin.
const std::string strict_page =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
    "'self'; img-src 'self' data:\">";

// Returns a pointer into the given vector, or null when no check has that id. The vector must stay
// alive and unchanged for as long as the pointer is used.
const AuditCheck* find(const std::vector<AuditCheck>& checks, const std::string& id) {
    for (const AuditCheck& check : checks)
        if (check.id == id) return &check;
    return nullptr;
}

// Lists the ids in the order the checks were made, so a comparison also catches a missing, extra
// or misplaced check.
std::vector<std::string> ids(const std::vector<AuditCheck>& checks) {
    std::vector<std::string> out;
    for (const AuditCheck& check : checks)
        out.push_back(check.id);
    return out;
}

TEST(BundleChecks, MissingFolderOrAFileGivesThePathWarning) {
    TempFolder folder;
    // A regular file in place of the folder is treated just like a missing path: one warning and
    // none of the other checks.
    folder.write("plain", "x");
    for (const std::string& path :
         {folder.path().string() + "/absent", folder.path().string() + "/plain"}) {
        std::vector<AuditCheck> checks = bundle_checks(path);
        ASSERT_EQ(checks.size(), 1u) << path;
        EXPECT_EQ(checks[0].id, "bundle-path");
        EXPECT_EQ(checks[0].name, "Bundle Resources Integrity");
        EXPECT_EQ(checks[0].status, "warn");
        EXPECT_EQ(checks[0].detail, "App resources directory not accessible for bundle audit.");
    }
}

TEST(BundleChecks, CleanBundlePassesAllThree) {
    TempFolder folder;
    folder.write("index.html", strict_page);
    folder.write("editor.js", "console.log(1);\n");
    folder.write("editor.css", "body{}\n");
    folder.write("icons/x.png", "png");
    std::vector<AuditCheck> checks = bundle_checks(folder.path().string());
    EXPECT_EQ(ids(checks), (std::vector<std::string>{"bundle-csp", "bundle-sourcemaps",
                                                     "bundle-key-obfuscation"}));
    for (const AuditCheck& check : checks)
        EXPECT_EQ(check.status, "pass") << check.id;
    EXPECT_EQ(checks[0].detail, "Strict local-only CSP verified (no unsafe-eval, no remote script "
                                "or remote image origins).");
    // The four are index.html, editor.js, editor.css and icons/x.png. Files in subfolders count,
    // the folder itself does not.
    EXPECT_EQ(checks[1].detail,
              "Verified 4 bundled resources: 0 source maps, 0 leaked source/key files.");
    EXPECT_EQ(checks[2].detail, "Verified 0 raw PEM private key blocks in bundled JS/CSS assets.");
}

TEST(BundleChecks, ContentSecurityPolicy) {
    struct Row {
        const char* name;
        std::string page;
        const char* status;
        // Null leaves the detail unchecked.
        const char* detail;
    };
    // The policy is judged on the text of the page, so fragments that are not valid HTML are
    // enough. The upper-case IMG-SRC shows that directive names match in any case, and the row
    // with "x https:" that an image directive ends at its semicolon. The two script rows fail
    // although the three values in the message look harmless, because the message has no field for
    // remote scripts.
    const Row rows[] = {
        {"no policy", "<html></html>", "fail",
         "Weak or missing CSP (has_csp=false, unsafe_eval=false, remote_img=false)."},
        {"unsafe-eval", "Content-Security-Policy: script-src 'self' 'unsafe-eval'", "fail",
         "Weak or missing CSP (has_csp=true, unsafe_eval=true, remote_img=false)."},
        {"remote image", "Content-Security-Policy\" content=\"IMG-SRC 'self' https://cdn.example",
         "fail", "Weak or missing CSP (has_csp=true, unsafe_eval=false, remote_img=true)."},
        {"star image", "Content-Security-Policy; img-src *", "fail",
         "Weak or missing CSP (has_csp=true, unsafe_eval=false, remote_img=true)."},
        {"remote image after the directive ends",
         "Content-Security-Policy; img-src 'self'; x https:", "pass", nullptr},
        {"remote script", "Content-Security-Policy; script-src 'self' https:", "fail",
         "Weak or missing CSP (has_csp=true, unsafe_eval=false, remote_img=false)."},
        {"any script", "Content-Security-Policy; script-src *", "fail",
         "Weak or missing CSP (has_csp=true, unsafe_eval=false, remote_img=false)."},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        folder.write("index.html", row.page);
        const std::vector<AuditCheck> checks = bundle_checks(folder.path().string());
        const AuditCheck* csp = find(checks, "bundle-csp");
        ASSERT_NE(csp, nullptr) << row.name;
        EXPECT_EQ(csp->status, row.status) << row.name;
        if (row.detail) {
            EXPECT_EQ(csp->detail, row.detail) << row.name;
        }
    }
}

// A page that is not valid UTF-8 leaves the policy check out altogether instead of failing it. The
// other two checks still run.
TEST(BundleChecks, UnreadablePageGivesNoPolicyCheck) {
    TempFolder folder;
    folder.write("index.html", "Content-Security-Policy \xff\xfe");
    EXPECT_EQ(ids(bundle_checks(folder.path().string())),
              (std::vector<std::string>{"bundle-sourcemaps", "bundle-key-obfuscation"}));
    TempFolder linked;
    fs::create_symlink(folder.path() / "index.html", linked.path() / "index.html");
    EXPECT_EQ(find(bundle_checks(linked.path().string()), "bundle-csp"), nullptr);
}

// Both are opened by name, past any listing of entry types: the open itself must not wait.
TEST(BundleChecks, AFifoOpenedByNameIsNotReadAndDoesNotHang) {
    TempFolder folder;
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and no
    // one does so here. A plain open would therefore hang the audit.
    testing::make_fifo(folder / "index.html");
    testing::make_fifo(folder / "pipe.js");
    std::vector<AuditCheck> checks;
    EXPECT_TRUE(testing::finishes_without_a_writer(
        folder / "index.html", [&] { checks = bundle_checks(folder.path().string()); }));
    // The page counts as unreadable, so there is no policy check, yet the rest of the audit is
    // completed.
    EXPECT_EQ(ids(checks),
              (std::vector<std::string>{"bundle-sourcemaps", "bundle-key-obfuscation"}));

    std::optional<FolderHandle> root = FolderHandle::open_root(folder.path().string());
    ASSERT_TRUE(root);
    BundleFileFlags flags;
    // Set beforehand so that the final expectation holds only if the call really returned and
    // replaced the flags with cleared ones.
    flags.source_map = true;
    EXPECT_TRUE(testing::finishes_without_a_writer(
        folder / "pipe.js", [&] { flags = check_bundle_file(*root, "pipe.js"); }));
    EXPECT_FALSE(flags.source_map || flags.private_key || flags.leaked);
}

TEST(BundleChecks, LeakedFilesSourceMapsAndKeys) {
    // Apart from this page, each file aims at one rule, and the totals at the end show whether all
    // rules held. A wrongly counted file shifts one of the numbers: following link.map, for
    // example, would make 6 leaked files instead of 5.
    TempFolder folder;
    folder.write("index.html", strict_page);
    folder.write("editor.js.map", "{}");                               // leaked
    // Extensions are compared without regard to case, as are the .ENV name and the .CSS file
    // below.
    folder.write("src/lib.RS", "fn main() {}");                        // leaked
    folder.write(".env.local", "A=1");                                 // leaked
    folder.write(".ENV", "A=1");                                       // leaked
    folder.write("certs/server.pem", "x");                             // leaked
    // The marker is found on a last line that has no newline.
    folder.write("a.js", "let a;\n//# sourceMappingURL=a.js.map");     // map
    // Leading spaces and the CSS comment form are both accepted before the marker, but in c.js
    // other code stands ahead of it on the line, so that one is not a reference.
    folder.write("b.CSS", "b{}\n  /*# sourceMappingURL=b.css.map */"); // map
    folder.write("c.js", "let url = 'x //# sourceMappingURL=not-at-start';");
    // The marker is joined from two pieces, so it does not stand whole in this source. Both the
    // RSA form and the plain form in e.css count as a key.
    folder.write("d.js", std::string("k = 'BEGIN RSA ") + "PRIVATE KEY'"); // key
    folder.write("e.css", std::string("/* BEGIN ") + "PRIVATE KEY */");    // key
    folder.write("f.txt", std::string("BEGIN ") + "PRIVATE KEY");          // not js or css
    // A name that starts with its only dot has no extension in std::filesystem terms, so this is
    // not taken for a source map.
    folder.write(".map", "hidden name, no extension");
    // Skipped folders are not looked into; links are passed over.
    folder.write("node_modules/x.map", "{}");
    folder.write("python/y.pem", "x");
    folder.write("licenses/z.rs", "x");
    fs::create_symlink(folder.path() / "editor.js.map", folder.path() / "link.map");
    std::vector<AuditCheck> checks = bundle_checks(folder.path().string());
    const AuditCheck* maps = find(checks, "bundle-sourcemaps");
    const AuditCheck* keys = find(checks, "bundle-key-obfuscation");
    ASSERT_TRUE(maps && keys);
    EXPECT_EQ(maps->name, "Anti-Reverse-Engineering (No Source Maps / No Raw Source)");
    EXPECT_EQ(maps->status, "fail");
    // The references are in a.js and b.CSS. The leaked files are editor.js.map, src/lib.RS,
    // .env.local, .ENV and certs/server.pem.
    EXPECT_EQ(maps->detail, "Detected 2 source map reference(s) and 5 leaked source/key file(s).");
    EXPECT_EQ(keys->name, "Vault Key Protection (Zero Plaintext PEM in Bundle)");
    EXPECT_EQ(keys->status, "fail");
    EXPECT_EQ(keys->detail, "CRITICAL: Found 2 raw private key reference(s) in bundle!");
}

TEST(BundleChecks, NonUtf8ScriptIsDecodedLossily) {
    TempFolder folder;
    folder.write("index.html", strict_page);
    // Unlike the page, a script with invalid bytes is still searched: the bad bytes on the first
    // line must not hide the marker on the second.
    folder.write("a.js", "\xff\xfe\n//# sourceMappingURL=a.js.map\n");
    std::vector<AuditCheck> checks = bundle_checks(folder.path().string());
    const AuditCheck* maps = find(checks, "bundle-sourcemaps");
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->detail, "Detected 1 source map reference(s) and 0 leaked source/key file(s).");
}

TEST(BundleChecks, TheBuiltBundlePassesItsOwnChecks) {
    // The folder is fixed when the tests are compiled. If it holds no index.html the test is
    // skipped, so a build without the page does not count as a failure.
    fs::path resources = GWPP_RESOURCES_DIR;
    if (!fs::exists(resources / "index.html")) GTEST_SKIP() << "the page is not built";
    std::vector<AuditCheck> checks = bundle_checks(resources.string());
    EXPECT_EQ(ids(checks), (std::vector<std::string>{"bundle-csp", "bundle-sourcemaps",
                                                     "bundle-key-obfuscation"}));
    for (const AuditCheck& check : checks)
        EXPECT_EQ(check.status, "pass") << check.id << ": " << check.detail;
}

} // namespace
} // namespace gwpp::security_audit
