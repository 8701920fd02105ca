/*
 * Builds small source trees on disk and checks what the TypeScript snapshot answers for them:
 * which root, which files, in what order, and when the reply counts as truncated. A test writes
 * its files, calls openProject and then ask, which walks the disk afresh on each call, so files
 * can be added or removed between two questions. Paths are compared as ordered lists, so a change
 * in sorting or walking order fails here even when the same files come back.
 */
#include "project/tests/project_fixture.hpp"
#include "project/typescript_project.hpp"

#include <unistd.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class TypeScriptProjectTest : public testing::ProjectFixture {
protected:
    // Calls the service directly instead of going through run, so that a test can pass a budget
    // small enough to be used up by a few files.
    json ask(json request = json::object(), const project::TypeScriptBudget& budget = {}) {
        return project::typeScriptProject(project, request, budget);
    }
    // The answered paths below the root.
    std::vector<std::string> paths(const json& reply) {
        std::vector<std::string> out;
        // The extra one drops the slash after the root, so "<root>/src/a.ts" becomes "src/a.ts".
        // The reply needs a "files" key, which the empty reply has too.
        for (const auto& file : reply["files"])
            out.push_back(file["path"].get<std::string>().substr(root.size() + 1));
        return out;
    }
    using Paths = std::vector<std::string>;
};

TEST_F(TypeScriptProjectTest, ChoosesTheRootAndAnswersItsFiles) {
    const json empty = {{"root", ""}, {"files", json::array()}};
    EXPECT_EQ(ask(), empty) << "no project";
    write("src/index.ts", "export const a = 1;\n");
    write("src/util.js", "module.exports = {};\n");
    write("src/tsconfig.json", "{}");
    write("README.md", "# not a source");
    write("Pods.ts", "let p;");
    write("main.TSX", "let m;");
    openProject();

    const json reply = ask();
    EXPECT_EQ(reply["root"], root);
    EXPECT_EQ(reply["truncated"], false);
    // Capitals sort before small letters, so Pods.ts precedes main.TSX. Files of a folder come
    // before its subfolders, and inside src the configuration comes before the sources although
    // "index.ts" sorts before "tsconfig.json".
    EXPECT_EQ(paths(reply),
              (Paths{"Pods.ts", "main.TSX", "src/tsconfig.json", "src/index.ts", "src/util.js"}));
    EXPECT_EQ(reply["files"][3]["text"], "export const a = 1;\n");

    // A second, nested root holding the document wins over the outer one.
    const std::string inner = root + "/src";
    run("projectSet", {{"paths", {root, inner}}});
    EXPECT_EQ(ask({{"path", inner + "/index.ts"}})["root"], inner);
    EXPECT_EQ(ask({{"path", root + "/Pods.ts"}})["root"], root);
    EXPECT_EQ(ask({{"path", base + "/elsewhere.ts"}}), empty) << "outside every root";
    EXPECT_EQ(ask({{"path", "relative.ts"}}), empty) << "invalid path";
    // Without a check for the separator, "<root>2/a.ts" would pass as a file inside the root.
    EXPECT_EQ(ask({{"path", root + "2/a.ts"}}), empty) << "a sibling sharing the prefix";
}

TEST_F(TypeScriptProjectTest, SkipsNamesLinksAndLargeFiles) {
    for (const char* folder : {"node_modules", "Node_Modules", "dist", "Vendor", ".cache", "BUILD",
                               "bower_components", "pods", "__pycache__"})
        write(std::string(folder) + "/inside.ts", "let x;");
    write("dist.ts", "let kept;"); // only exact names are skipped
    write(".hidden.ts", "let hidden;");
    write("kept.mjs", "export const caf\u00e9 = 1;");
    write("tsconfig.base.json", "{}");
    write("jsconfig.json", "{}");
    write("config.json", "{}");
    write("package.json", "{}");
    write("bundle.js", std::string(600 * 1024, ' '));
    // Exactly 524,288 bytes, the largest size still answered; bundle.js above is over it.
    write("edge.js", std::string(512 * 1024, ' '));
    write("latin1.ts", "// caf\xe9\n"); // neither UTF-8 nor marked
    // The explicit length keeps the zero byte and what follows it; a plain literal would end at
    // "a".
    write("binary.ts", std::string("a\0b", 3));
    write("target.ts", "let t;");
    // Both links have names that would pass the filters, so their absence shows that the entry
    // kind is what keeps them out.
    fs::create_symlink(root + "/kept.mjs", root + "/lib.ts");
    fs::create_symlink(base, root + "/linked");
    testing::writeBytes(base + "/outside.ts", "let o;");
    openProject();

    const json reply = ask();
    EXPECT_EQ(paths(reply), (Paths{"jsconfig.json", "package.json", "tsconfig.base.json", "dist.ts",
                                   "edge.js", "kept.mjs", "target.ts"}));
    EXPECT_EQ(reply["files"][5]["text"], "export const caf\u00e9 = 1;");
}

TEST_F(TypeScriptProjectTest, WalksTheDocumentsFoldersFirst) {
    for (const char* file :
         {"a/one.ts", "src/b/two.ts", "src/deep/file.ts", "src/z/three.ts", "top.ts", "z/four.ts"})
        write(file, "let v;");
    openProject();
    // At the root, src is moved ahead of a and z, and within src, deep is moved ahead of b and z.
    // The remaining folders keep their sorted order.
    EXPECT_EQ(paths(ask({{"path", root + "/src/deep/file.ts"}})),
              (Paths{"top.ts", "src/deep/file.ts", "src/b/two.ts", "src/z/three.ts", "a/one.ts",
                     "z/four.ts"}));
    EXPECT_EQ(paths(ask()), (Paths{"top.ts", "a/one.ts", "src/b/two.ts", "src/deep/file.ts",
                                   "src/z/three.ts", "z/four.ts"}));
    // With the budget for one folder's worth of files, the document's folder is the one read.
    project::TypeScriptBudget two;
    two.files = 2;
    const json cut = ask({{"path", root + "/src/deep/file.ts"}}, two);
    EXPECT_EQ(paths(cut), (Paths{"top.ts", "src/deep/file.ts"}));
    EXPECT_EQ(cut["truncated"], true);
}

TEST_F(TypeScriptProjectTest, EveryBudgetTruncates) {
    // Starting at 1000 gives each name four digits, so text order equals numeric order and
    // f1000.ts is surely first. The files are empty and use none of the byte budget.
    for (int i = 0; i < 1000; ++i)
        write("many/f" + std::to_string(1000 + i) + ".ts", "");
    openProject();
    const json many = ask();
    EXPECT_EQ(many["files"].size(), 800u);
    EXPECT_EQ(many["files"][0]["path"], root + "/many/f1000.ts");
    EXPECT_EQ(many["truncated"], true);
    fs::remove_all(root + "/many");

    // Files down to depth 32 are answered; a folder below that only marks the reply.
    std::string chain;
    for (int depth = 1; depth <= 32; ++depth)
        chain += "/d";
    // The leading slash of the chain is dropped because write takes a path relative to the root.
    write(chain.substr(1) + "/deepest.ts", "let d;");
    EXPECT_EQ(ask()["files"].size(), 1u);
    EXPECT_EQ(ask()["truncated"], false);
    write(chain.substr(1) + "/d/below.ts", "let b;");
    EXPECT_EQ(ask()["files"].size(), 1u);
    EXPECT_EQ(ask()["truncated"], true);
    fs::remove_all(root + "/d");

    write("a.ts", "12345");
    write("b.ts", "12345");
    write("c.ts", "12345");
    project::TypeScriptBudget bytes;
    bytes.bytes = 10;
    EXPECT_EQ(paths(ask({}, bytes)), (Paths{"a.ts", "b.ts"}));
    EXPECT_EQ(ask({}, bytes)["truncated"], true);
    // After two files of 5 bytes, 2 of the 12 are left. The third file does not fit and is passed
    // over, but the budget is not used up, so the reply is not marked.
    bytes.bytes = 12;
    EXPECT_EQ(paths(ask({}, bytes)), (Paths{"a.ts", "b.ts"})) << "c.ts is larger than what is left";
    EXPECT_EQ(ask({}, bytes)["truncated"], false);
    project::TypeScriptBudget entries;
    entries.entries = 2; // of five: ".", ".." and three names
    // The order in which a folder yields its entries is not fixed, so the two entries read may be
    // dots or names. Only the upper bound can be tested.
    EXPECT_LT(ask({}, entries)["files"].size(), 3u);
    EXPECT_EQ(ask({}, entries)["truncated"], true);
}

TEST_F(TypeScriptProjectTest, ARootReplacedByALinkAnswersNothing) {
    write("a.ts", "let a;");
    openProject();
    fs::rename(root, base + "/moved");
    fs::create_symlink(base + "/moved", root);
    // The root is still named, which tells this reply from the empty one, where no root applies.
    EXPECT_EQ(ask(), (json{{"root", root}, {"files", json::array()}, {"truncated", true}}));
}

} // namespace
} // namespace gwpp
