// The four commands end to end through gwpp-engine: JSON in, JSON or an error sentence out.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct EngineRun {
    int status;
    std::string out;
    std::string err;
};

// Binary mode keeps CR LF bytes as written; a file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Passes the request through a file and redirects both outputs to files, which are read back once
// the shell returns.
EngineRun engine(const std::string& command, const std::string& request) {
    // ctest runs tests as parallel processes: the file names carry the process id.
    std::string base = testing::TempDir() + "/ml_" + std::to_string(getpid());
    std::string in = base + "_request.json", out = base + "_out", err = base + "_err";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the engine opens it.
    std::ofstream(in, std::ios::binary) << request;
    std::string line =
        std::string(GWPP_ENGINE_PATH) + " " + command + " <" + in + " >" + out + " 2>" + err;
    int status = std::system(line.c_str());
    // std::system returns a wait status, so the exit code has to be unpacked; -1 marks a command
    // that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// elapsed_ms varies from run to run; every other byte of a reply is fixed.
std::string without_elapsed(const std::string& reply) {
    return std::regex_replace(reply, std::regex(R"("elapsed_ms":\d+)"), R"("elapsed_ms":N)");
}

} // namespace

TEST(Commands, RepliesCarryTheirKeysInOrder) {
    struct Case {
        const char* command;
        const char* request;
        const char* reply;
    };
    // Arguments may come as an object or as an array in order, and the unknown key "extra" is
    // ignored. In the clean_emails case, four lines less one blank and one repeat leave two. In
    // the pack_domains case, a domain with a single address misses the minimum of 2 and goes to
    // "other".
    const Case cases[] = {
        {"transform_lines", R"({"text":"b\r\nB\na","mode":"sort_alpha"})",
         R"({"text":"a\r\nB\r\nb","lines_before":3,"lines_after":3,"elapsed_ms":N})"},
        {"transform_lines", R"(["x1\nX2\ny","keep","x",false,false])",
         R"({"text":"x1\nX2","lines_before":3,"lines_after":2,"elapsed_ms":N})"},
        {"clean_emails", R"({"text":"b@x.io\n B@X.io \n\na@x.io"})",
         R"({"text":"a@x.io\nb@x.io","total_before":4,"total_after":2,"duplicates_removed":1,)"
         R"("domain_removed":0,"elapsed_ms":N})"},
        {"extract_emails", R"({"text":"to a@x.io, A@X.IO","deduplicate":true,"extra":[1,{}]})",
         R"({"emails":["a@x.io"],"total_found":1,"elapsed_ms":N})"},
        {"pack_domains", R"({"text":"a@x.io b@x.io c@hotmail.com","min_group_size":2})",
         R"({"groups":[{"label":"@x.io","emails":["a@x.io","b@x.io"]}],)"
         R"("other":["c@hotmail.com"],"total_emails":3,"elapsed_ms":N})"},
    };
    for (const Case& c : cases) {
        EngineRun run = engine(c.command, c.request);
        EXPECT_EQ(run.status, 0) << c.command << ": " << run.err;
        EXPECT_EQ(without_elapsed(run.out), c.reply) << c.command << " " << c.request;
    }
}

TEST(Commands, TransformFailuresEndWithTheirSentence) {
    // Mode names are matched with case, so the capital S makes this one unknown.
    EngineRun mode = engine("transform_lines", R"({"text":"a","mode":"Sort_num"})");
    EXPECT_EQ(mode.status, 1);
    // The whole of stderr is compared, so even a line feed after the sentence would fail here.
    EXPECT_EQ(mode.err, "Unknown line transform mode: Sort_num");
    EXPECT_EQ(mode.out, "");

    EngineRun pattern =
        engine("transform_lines", R"({"text":"a","mode":"keep","query":"(","use_regex":true})");
    EXPECT_EQ(pattern.status, 1);
    // The pattern is reported as it was compiled: without a request to match case it carries the
    // (?i) prefix.
    EXPECT_EQ(pattern.err, "Invalid regular expression: missing ): (?i)(");
}
