// The engine as a process: command words, exit statuses, where each outcome goes.
#include "common/worker_pool.hpp"
#include "run_engine.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

namespace gwpp::testing {
namespace {

// The audit's reply up to its thread count, when no key material can be found.
constexpr const char* audit_without_key_material =
    R"({"score":75,"grade":"C","checks":[{"id":"crypto4-core","name":"Vezizodozizi +4 Core )"
    R"(Engine","status":"fail","detail":"Encryption failed: Unable to load app public key"}],)"
    R"("findings":[],"bug_clusters":[],"files_scanned":0,"threads":)";

// The contract for a failed run: status 1, nothing on standard output, and exactly the sentence on
// standard error, without even a line feed after it.
void expect_failure(const EngineRun& run, const std::string& sentence, const std::string& label) {
    EXPECT_FALSE(run.timed_out) << label;
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_EQ(run.out, "") << label;
    EXPECT_EQ(run.err, sentence) << label;
}

TEST(EngineProcess, UnknownWordsNeverReadTheInput) {
    // Words must match whole and in exact case: a trailing space, an extra letter or a bare prefix
    // such as "btc" is unknown, as is no word at all.
    const std::vector<std::vector<std::string>> argvs = {{},        {"INFO"}, {"info "}, {"infox"},
                                                         {"lockx"}, {""},     {"btc"}};
    for (const auto& args : argvs) {
        // Input is left open after "{}", so an engine that waited for its end would time out,
        // which expect_failure reports.
        EngineRun run = run_engine(args, {"{}", true});
        expect_failure(run, "Unknown gwpp-engine command.", args.empty() ? "(none)" : args[0]);
    }
}

TEST(EngineProcess, InfoAnswersAtOnceWithInputLeftOpen) {
    // The words after info are ignored, and the waiting request must neither delay nor change the
    // answer.
    EngineRun run = run_engine({"info", "a", "b"}, {R"({"text":"waiting"})", true});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::smatch threads;
    // regex_match must cover the whole output, so extra bytes fail too. The ASSERT guards the
    // captured thread count used below.
    ASSERT_TRUE(std::regex_match(
        run.out, threads,
        std::regex(R"(\{"name":"gwpp-engine","version":"1\.78\.2","threads":([1-9][0-9]*),)"
                   R"("features":\["vavodu\+4","bitcoin-secp256k1","braid-parallel","zeroize",)"
                   R"("million-lines","security-audit","massive-csv"\]\})")))
        << run.out;
    // The engine must report the pool size that this test process works out for itself.
    EXPECT_EQ(std::stoul(threads[1]), worker_pool_size());
}

TEST(EngineProcess, EmptyInputIsTheReadersEndOfText) {
    // audit is left out because it takes empty input as a request, and info because it doesn't
    // wait for one. Column 0 in the message says that no byte was read.
    const char* words[] = {"lock",         "unlock",         "recover",           "batch",
                           "clean_emails", "extract_emails", "pack_domains",      "transform_lines",
                           "csv_page",     "csv_edit_cell",  "csv_smart_arrange", "btc_hash",
                           "btc_merkle"};
    for (const char* word : words) {
        expect_failure(run_engine({word}),
                       "Invalid " + std::string(word) +
                           " request: EOF while parsing a value at line 1 column 0",
                       word);
    }
}

TEST(EngineProcess, AuditOfNothingRunsTheAudit) {
    ::setenv("GWPP_KEY_MATERIAL", "/nonexistent/key-material.json", 1);
    // Blank input counts as an empty audit request, and blank includes U+3000, the bytes E3 80 80.
    // Only the start of the reply is compared, since the thread count follows it.
    for (const char* input : {"", "  \n", "\xE3\x80\x80"}) {
        EngineRun run = run_engine({"audit"}, {input});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.starts_with(audit_without_key_material)) << run.out;
    }
    // Once something follows the blank, the JSON rules apply, and JSON knows just space, tab, line
    // feed and carriage return as whitespace. The same U+3000 is then an error at column 1.
    expect_failure(run_engine({"audit"}, {"\xE3\x80\x80{}"}),
                   "Invalid audit request: expected value at line 1 column 1", "ideographic space");
}

TEST(EngineProcess, ReadFailures) {
    expect_failure(run_engine({"lock"}, {"\xFF\xFE"}),
                   "Failed to read request: stream did not contain valid UTF-8", "FF FE");
    // C0 AF is a two-byte spelling of "/", which UTF-8 forbids because one byte is enough. audit
    // must refuse it too, rather than take it for blank input.
    expect_failure(run_engine({"audit"}, {"\xC0\xAF"}),
                   "Failed to read request: stream did not contain valid UTF-8", "overlong");
    EngineInput directory;
    // A directory can be opened for reading but not read, so the error comes from the read itself.
    directory.file = "/";
    expect_failure(run_engine({"btc_merkle"}, directory), "Failed to read request: Is a directory",
                   "directory");
}

TEST(EngineProcess, ParseFailuresStopBeforeTheHandler) {
    // Columns count from 1: the object takes 27 bytes, so the stray x is at 28.
    expect_failure(run_engine({"lock"}, {R"({"text":"a","password":"b"}x)"}),
                   "Invalid lock request: trailing characters at line 1 column 28", "trailing");
    // An i8 ends at 127, so 200 is refused while parsing. Column 30 is the number's last digit.
    expect_failure(run_engine({"csv_page"}, {R"({"filename":"f","sort_dir":200})"}),
                   "Invalid csv_page request: invalid value: integer `200`, expected i8 at line 1 "
                   "column 30",
                   "i8");
}

// A request that parses reaches its handler, whose own reply or sentence goes out alone.
TEST(EngineProcess, EveryHandlerAnswersAfterAFullParse) {
    ::setenv("GWPP_KEY_MATERIAL", "/nonexistent/key-material.json", 1);
    // Each row sets one of reply_start and sentence and leaves the other null; a non-null sentence
    // marks the expected failure.
    struct Row {
        const char* word;
        const char* request;
        const char* reply_start; // or null for a failure
        const char* sentence;
    };
    // The requests of unlock and recover are arrays, which are accepted as the fields in order.
    // lock fails for want of key material, but those two stop earlier, at text that isn't locked.
    // Empty text counts as one line, hence total_before 1 for clean_emails.
    const Row rows[] = {
        {"lock", R"({"text":"a","password":"b"})", nullptr, "Unable to load app public key"},
        {"unlock", R"(["t","p"])", nullptr,
         "This file is not locked with Glyphwick++ Vezizodozizi +4."},
        {"recover", R"(["t","a"])", nullptr,
         "This file is not locked with Glyphwick++ Vezizodozizi +4."},
        {"batch", R"({"folder":"/nonexistent","mode":"lock","password":"p","paths":[]})", nullptr,
         "The selected folder could not be found."},
        {"clean_emails", R"({"text":""})",
         R"({"text":"","total_before":1,"total_after":0,"duplicates_removed":0,)"
         R"("domain_removed":0,"elapsed_ms":)",
         nullptr},
        {"extract_emails", R"({"text":""})", R"({"emails":[],"total_found":0,"elapsed_ms":)",
         nullptr},
        {"pack_domains", R"({"text":""})",
         R"({"groups":[],"other":[],"total_emails":0,"elapsed_ms":)", nullptr},
        {"transform_lines", R"({"text":"","mode":"no such mode"})", nullptr,
         "Unknown line transform mode: no such mode"},
        {"csv_page", R"({"filename":"f.csv","text":"a,b\n1,2\n"})",
         R"({"structured":true,"delimiter":",","headers":["a","b"],"total_rows":1,)"
         R"("filtered_rows":1,"page":0,"page_size":250,"column_count":2,)"
         R"("rows":[{"row_index":0,"cells":["1","2"]}],"elapsed_ms":)",
         nullptr},
        {"csv_edit_cell",
         R"({"path":"/nonexistent.csv","delimiter":",","row_index":0,"col_index":0,"value":""})",
         nullptr, "Cannot inspect CSV file: No such file or directory"},
        {"csv_smart_arrange", R"({"filename":"f.csv","text":"a,b\n"})",
         R"({"text":"Name,Category\na,b\n","written_in_place":false,)"
         R"("headers":["Name","Category"],"rows_arranged":1,"rows_repaired":1,"elapsed_ms":)",
         nullptr},
        {"audit", "{}", audit_without_key_material, nullptr},
    };
    for (const Row& row : rows) {
        EngineRun run = run_engine({row.word}, {row.request});
        if (row.sentence) {
            expect_failure(run, row.sentence, row.word);
            continue;
        }
        EXPECT_FALSE(run.timed_out) << row.word;
        EXPECT_EQ(run.status, 0) << row.word << ": " << run.err;
        EXPECT_EQ(run.err, "") << row.word;
        // The expected starts stop before values that change from run to run, such as elapsed_ms,
        // so the closing brace is checked apart to catch a reply cut short.
        EXPECT_TRUE(run.out.starts_with(row.reply_start)) << row.word << ": " << run.out;
        EXPECT_TRUE(run.out.ends_with("}")) << row.word << ": " << run.out;
    }
}

TEST(EngineProcess, HandlerSentencesAndRepliesGoOutAlone) {
    expect_failure(run_engine({"btc_merkle"}, {R"({"items":[]})"}),
                   "Provide at least one transaction ID or line.", "no items");
    // With a single leaf the root is the leaf itself and there is one level. root_display_txid is
    // the root with its 32 bytes in reverse order, so 4f8b at the start becomes 8b4f at the end.
    EngineRun run = run_engine({"btc_merkle"}, {R"({"items":["abc"]})"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::regex_match(
        run.out,
        std::regex(
            R"(\{"root":"4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358",)"
            R"("root_display_txid":"58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f",)"
            R"("leaf_count":1,"levels":\[\["4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358"\]\],)"
            R"("engine":"vantor-btc","elapsed_ms":[0-9]+\})")))
        << run.out;
    // Empty hex input is valid and hashes zero bytes, unlike the empty item list above.
    EngineRun hash = run_engine({"btc_hash"}, {R"({"input":"","input_encoding":"hex"})"});
    EXPECT_EQ(hash.status, 0);
    EXPECT_EQ(hash.out.back(), '}');
}

TEST(EngineProcess, ClosedOutputKeepsStatusZero) {
    EngineInput input{R"({"items":["abc"]})"};
    // A reply that can't be written must not change the status, nor may the process die from a
    // signal such as SIGPIPE.
    input.close_stdout = true;
    EngineRun run = run_engine({"btc_merkle"}, input);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    // info needs no request, so the bytes are cleared; output stays closed for this second run.
    input.bytes.clear();
    EngineRun info = run_engine({"info"}, input);
    EXPECT_EQ(info.signal, 0);
    EXPECT_EQ(info.status, 0);
}

TEST(EngineProcess, OutOfMemoryEndsWithStatusOneAndNoText) {
    // A huge (sparse) request file under a small address-space limit.
    char path[] = "/tmp/gwpp-engine-oom-XXXXXX";
    // mkstemp writes the chosen name over the X letters, so path must be a writable array.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Extending the file to 4 GiB takes almost no disk space, yet the engine, limited to 1 GiB of
    // address space, can't hold its contents.
    ASSERT_EQ(ftruncate(fd, 4L << 30), 0);
    close(fd);
    EngineInput input;
    input.file = path;
    input.address_space_limit = 1L << 30;
    EngineRun run = run_engine({"lock"}, input);
    unlink(path);
    // An uncaught std::bad_alloc would end in abort and show up as a signal, so signal 0 with
    // status 1 means the failure was handled.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// info is answered before anything else is loaded: a launcher without its core still answers
// it, and every other word then ends in order, with status 1 and no text.
TEST(EngineProcess, InfoNeedsNothingButTheLauncher) {
    char folder[] = "/tmp/gwpp-engine-alone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string copy = std::string(folder) + "/gwpp-engine";
    // The copy stands alone in a new folder, so whatever the launcher looks for beside itself is
    // absent.
    ASSERT_EQ(std::system(("cp " GWPP_ENGINE_PATH " " + copy).c_str()), 0);
    EngineRun info = run_engine_at(copy, {"info"});
    // The request is well formed, so the silent status 1 can't come from a parse failure, which
    // would print a sentence.
    EngineRun lock = run_engine_at(copy, {"lock"}, EngineInput(R"({"text":"a","password":"b"})"));
    // rmdir removes empty folders only, so the copy has to go first.
    unlink(copy.c_str());
    rmdir(folder);
    EXPECT_EQ(info.status, 0);
    // rfind with position 0 can match at the start alone, so this tests a prefix without searching
    // the whole output.
    EXPECT_EQ(info.out.rfind("{\"name\":\"gwpp-engine\"", 0), 0u) << info.out;
    EXPECT_EQ(lock.status, 1);
    EXPECT_EQ(lock.out, "");
    EXPECT_EQ(lock.err, "");
}

} // namespace
} // namespace gwpp::testing
