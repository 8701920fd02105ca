// The reply writer: float form, escaping, key order and the null rules, by golden strings.
#include "wire/bundle.hpp"
#include "wire/info_reply.hpp"
#include "wire/number_format.hpp"
#include "wire/reply_writer.hpp"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace gwpp::wire {
namespace {

// The rows pin where the form changes: whole values keep ".0", plain digits run up to 1e15 and
// down to 1e-5, and 1e16 and 1e-6 are the nearest rows with an exponent. A positive exponent
// carries a plus sign, and a negative one is not padded with zeros.
TEST(Writer, FloatForm) {
    struct Row {
        double value;
        const char* text;
    };
    // Negative zero compares equal to zero, so only the text can show that its sign was kept. The
    // row for 2 to the 64th expects the shortest digits that read back as the same double, not the
    // full integer.
    const Row rows[] = {
        {320.0, "320.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {1.5, "1.5"},
        {0.05, "0.05"},
        {0.1, "0.1"},
        {123456.789, "123456.789"},
        {1e5, "100000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {2.5e-7, "2.5e-7"},
        {-2.5, "-2.5"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {5e-324, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {123456789012345.6, "123456789012345.6"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(format_f64(row.value), row.text) << row.text;
}

TEST(Writer, UnsignedHundredTwentyEight) {
    EXPECT_EQ(format_u128(0), "0");
    // The first value that no longer fits in 64 bits, then the largest of all, 39 digits long.
    EXPECT_EQ(format_u128(u128{1} << 64), "18446744073709551616");
    EXPECT_EQ(format_u128(~u128{0}), "340282366920938463463374607431768211455");
}

TEST(Writer, Escaping) {
    struct Row {
        std::string text;
        std::string json;
    };
    const Row rows[] = {
        {"tab\t quote\" one\x01", R"("tab\t quote\" one\u0001")"},
        {"\b\f\n\r\\", R"("\b\f\n\r\\")"},
        {"\x1b\x1f", R"("\u001b\u001f")"},
        {"a/b \x7f \xC3\xA9 \xE2\x80\xA8", "\"a/b \x7f \xC3\xA9 \xE2\x80\xA8\""},
        {std::string("nul\0!", 5), R"("nul\u0000!")"},
        {"bad \xFF byte \xC3", "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""},
    };
    for (const Row& row : rows) {
        JsonOut out;
        out.string(row.text);
        EXPECT_EQ(out.text().view(), row.json);
    }
}

TEST(Writer, EscapingInsideLongTexts) {
    // Specials at every offset of the sixteen-byte scan.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string text(48, 'x'), json(48, 'x');
        text[at] = '"';
        // One byte becomes two, so the expected text grows to 49 bytes. The offset is the same in
        // both because nothing before it is escaped.
        json.replace(at, 1, "\\\"");
        JsonOut out;
        // The tail makes the writer leave and resume plain copying: a control byte, a valid
        // two-byte character, twenty plain bytes, and a bad byte at the very end.
        out.string(text + "\x01\xC3\xA9" + std::string(20, 'y') + "\xFF");
        EXPECT_EQ(out.text().view(),
                  "\"" + json + "\\u0001\xC3\xA9" + std::string(20, 'y') + "\xEF\xBF\xBD\"")
            << at;
    }
}

// An array of texts written at once (by the pool when long) as element by element.
TEST(Writer, StringArraysAsEachStringWritten) {
    const std::vector<std::string_view> shapes = {"a@b.c",        "", "q\"\\\n\x01", "caf\xC3\xA9",
                                                  "bad \xFF\xC3", "x"};
    std::vector<std::string_view> many;
    // Seven leaves remainder 1 when divided by the six shapes, so the index walks 0, 1, 2 and so
    // on to 5 and starts again. The views point at string literals, so a million entries copy no
    // text.
    while (many.size() < 1'000'000)
        many.push_back(shapes[many.size() * 7 % shapes.size()]);
    // No element, one element, one of each shape, and a list long enough for the pool.
    for (const auto& texts :
         {std::vector<std::string_view>{}, std::vector{shapes[0]}, shapes, many}) {
        JsonOut at_once, each;
        at_once.begin_object();
        at_once.key("emails");
        at_once.string_array(texts);
        // A value after the array shows whether string_array leaves the separators in the same
        // state as end_array does. Neither object is closed, because only the equality of the two
        // texts counts.
        at_once.uint64(1);
        each.begin_object();
        each.key("emails");
        each.begin_array();
        for (std::string_view text : texts)
            each.string(text);
        each.end_array();
        each.uint64(1);
        // Compared as a bool, so that a failure prints the element count and not megabytes of
        // text.
        EXPECT_TRUE(at_once.text().view() == each.text().view()) << texts.size();
    }
}

// Lines are plain when nothing but their line feeds would be escaped or checked; one such
// byte anywhere in a long text (by the pool's pieces too) makes it not plain.
TEST(Writer, PlainLines) {
    EXPECT_TRUE(plain_lines("a b\n\nc/d~\n"));
    for (const char* text : {"a\"b", "a\\b", "a\r\nb", "caf\xC3\xA9", "a\x01", "\t"})
        EXPECT_FALSE(plain_lines(text)) << text;
    std::string long_text;
    // Each line is 12 bytes, so the text ends at 5,242,884 bytes, just past 5 MiB, and its last
    // byte is a line feed.
    while (long_text.size() < (std::size_t{5} << 20))
        long_text += "plain words\n";
    EXPECT_TRUE(plain_lines(long_text));
    // The first and last byte of the text, both sides of the 1 MiB mark, and a place inside a
    // later piece: a bad byte at the edge between two pieces must not be missed.
    for (std::size_t at : {std::size_t{0}, (std::size_t{1} << 20) - 1, std::size_t{1} << 20,
                           (std::size_t{3} << 20) + 5, long_text.size() - 1}) {
        std::string text = long_text;
        // Gives the byte 0x80, the first one beyond ASCII.
        text[at] = '\x7F' + 1;
        EXPECT_FALSE(plain_lines(text)) << at;
    }
}

TEST(Writer, InfoAndAudit) {
    char info[info_reply_capacity];
    // The call fills the buffer and returns the length, which bounds the view, so no terminator is
    // needed. The argument 4 comes back as "threads".
    EXPECT_EQ(std::string_view(info, write_info_reply(4, info)),
              R"({"name":"gwpp-engine","version":"1.78.2","threads":4,"features":["vavodu+4",)"
              R"("bitcoin-secp256k1","braid-parallel","zeroize","million-lines","security-audit",)"
              R"("massive-csv"]})");

    // Empty lists are written as [] and untouched counts as 0; no key is left out.
    AuditReport empty;
    empty.grade = "A";
    empty.score = 100;
    EXPECT_EQ(write_audit_reply(empty).view(),
              R"({"score":100,"grade":"A","checks":[],"findings":[],"bug_clusters":[],)"
              R"("files_scanned":0,"threads":0,"elapsed_ms":0})");

    AuditReport report;
    report.score = 7;
    report.grade = "F";
    report.checks = {{"c1", "Check", "pass", "fine"}};
    // The snippet holds a quote, a backslash and a control byte, to show that values inside nested
    // objects are escaped too.
    report.findings = {{"high", "secrets", "r1", "a.txt", 12, "k=\"v\\\x01", "remove it"}};
    report.bug_clusters = {{"low", "k", "comp", "loc", "cause", "hint", "src", "pat", 3}};
    report.files_scanned = 9;
    report.threads = 2;
    // One more than 64 bits can hold, so a narrower time would come out as 0.
    report.elapsed_ms = u128{1} << 64;
    EXPECT_EQ(
        write_audit_reply(report).view(),
        R"({"score":7,"grade":"F","checks":[{"id":"c1","name":"Check","status":"pass",)"
        R"("detail":"fine"}],"findings":[{"severity":"high","category":"secrets","rule":"r1",)"
        R"("file":"a.txt","line":12,"snippet":"k=\"v\\\u0001","fix":"remove it"}],)"
        R"("bug_clusters":[{"severity":"low","kind":"k","component":"comp","location":"loc",)"
        R"("cause":"cause","suggestion":"hint","source":"src","pattern":"pat","count":3}],)"
        R"("files_scanned":9,"threads":2,"elapsed_ms":18446744073709551616})");
}

TEST(Writer, LockedFileReplies) {
    EXPECT_EQ(write_lock_reply({"LOCKED"}).view(),
              R"({"text":"LOCKED","engine":"vantor-crypto4"})");

    UnlockReply unlocked;
    unlocked.text = SecretString("doc");
    EXPECT_EQ(write_unlock_reply(unlocked).view(),
              R"({"text":"doc","image_cards":[],"has_bundle":false,"engine":"vantor-crypto4"})");
    // JSON has no infinity, so the second width is written as null, while 320 keeps its float
    // form. The text set above is still there for this second reply: writing does not use it up.
    unlocked.image_cards = {{"a", 3, "data:x", 320}, {"b", 4, "s", INFINITY}};
    unlocked.has_bundle = true;
    EXPECT_EQ(
        write_unlock_reply(unlocked).view(),
        R"({"text":"doc","image_cards":[{"id":"a","position":3,"src":"data:x","width":320.0},)"
        R"({"id":"b","position":4,"src":"s","width":null}],"has_bundle":true,)"
        R"("engine":"vantor-crypto4"})");

    BatchReply batch;
    batch.folder = "/f";
    batch.mode = "lock";
    batch.processed = 2;
    batch.threads = 8;
    batch.elapsed_ms = 5;
    // The file without cards gets no "image_cards" key at all, unlike the unlock reply, which
    // writes an empty list.
    batch.updated_files = {{"/f/a", true, {}}, {"/f/b", false, {{"c", 0, "s", 0.5}}}};
    // The engine name ends in a bracket followed by a quote, which would close an ordinary raw
    // string; hence the x delimiter on that piece.
    EXPECT_EQ(
        write_batch_reply(batch).view(),
        R"({"folder":"/f","mode":"lock","processed":2,"skipped":0,"failed":0,)"
        R"x("engine":"Vantor Multi-Core (Braid + Zeroize)","threads":8,"elapsed_ms":5,)x"
        R"("updated_files":[{"path":"/f/a","locked":true},{"path":"/f/b","locked":false,)"
        R"("image_cards":[{"id":"c","position":0,"src":"s","width":0.5}]}],"first_error":null})");
    // Without an error the key is still there with null, as checked above; with one it holds the
    // sentence.
    batch.first_error = "Bad file.";
    EXPECT_TRUE(write_batch_reply(batch).view().ends_with(R"("first_error":"Bad file."})"));
}

TEST(Writer, DataToolReplies) {
    CsvPageReply page;
    page.structured = true;
    page.delimiter = ",";
    page.headers = {"a", "b"};
    page.total_rows = 3;
    page.filtered_rows = 2;
    page.page_size = 100;
    page.column_count = 2;
    // The page number was left unset and is written as 0; the row carries its own index beside its
    // cells.
    page.rows = {{1, {"x", "y"}}};
    page.elapsed_ms = 4;
    page.threads = 8;
    EXPECT_EQ(write_csv_page_reply(page).view(),
              R"({"structured":true,"delimiter":",","headers":["a","b"],"total_rows":3,)"
              R"("filtered_rows":2,"page":0,"page_size":100,"column_count":2,)"
              R"("rows":[{"row_index":1,"cells":["x","y"]}],"elapsed_ms":4,"threads":8,)"
              R"("engine":"vantor-csv"})");

    EXPECT_EQ(write_csv_edit_cell_reply({true, 1}).view(),
              R"({"ok":true,"elapsed_ms":1,"engine":"vantor-csv"})");

    // No text was set, so "text" is null rather than an empty string.
    CsvSmartArrangeReply arranged;
    arranged.headers = {"h"};
    EXPECT_EQ(write_csv_smart_arrange_reply(arranged).view(),
              R"({"text":null,"written_in_place":false,"headers":["h"],"rows_arranged":0,)"
              R"("rows_repaired":0,"elapsed_ms":0,"threads":0,"engine":"vantor-csv"})");

    // The numbers agree with each other: 2 before, less 1 duplicate and 0 by domain, leaves 1.
    EXPECT_EQ(write_clean_emails_reply({"a@b.c", 2, 1, 1, 0, 3}).view(),
              R"({"text":"a@b.c","total_before":2,"total_after":1,"duplicates_removed":1,)"
              R"("domain_removed":0,"elapsed_ms":3})");

    PackDomainsReply packed;
    packed.groups = {{"b.c", {"a@b.c"}}};
    packed.other = {"x@y.z"};
    packed.total_emails = 2;
    EXPECT_EQ(write_pack_domains_reply(packed).view(),
              R"({"groups":[{"label":"b.c","emails":["a@b.c"]}],"other":["x@y.z"],)"
              R"("total_emails":2,"elapsed_ms":0})");

    EXPECT_EQ(write_extract_emails_reply({{"a@b.c"}, 1, 0}).view(),
              R"({"emails":["a@b.c"],"total_found":1,"elapsed_ms":0})");
    // The text is held as lines and a separator, and is written as one JSON string with the
    // separator escaped between them.
    EXPECT_EQ(write_line_transform_reply({{{"x", "y"}, "\n"}, 3, 2, 7}).view(),
              R"({"text":"x\ny","lines_before":3,"lines_after":2,"elapsed_ms":7})");

    // The two optional hashes are written as null when absent, so the set of keys stays the same.
    BtcHashReply hash{"s", "d", "t", "r", "h", std::nullopt, std::nullopt};
    EXPECT_EQ(write_btc_hash_reply(hash).view(),
              R"({"sha256":"s","double_sha256":"d","txid_reversed":"t","ripemd160":"r",)"
              R"("hash160":"h","hmac_sha512":null,"pbkdf2_sha512":null,"engine":"vantor-btc",)"
              R"("elapsed_ms":0})");

    BtcMerkleReply merkle;
    merkle.root = "r";
    merkle.root_display_txid = "d";
    merkle.leaf_count = 2;
    merkle.levels = {{"a", "b"}, {"r"}};
    merkle.elapsed_ms = ~u128{0};
    EXPECT_EQ(write_btc_merkle_reply(merkle).view(),
              R"({"root":"r","root_display_txid":"d","leaf_count":2,"levels":[["a","b"],["r"]],)"
              R"("engine":"vantor-btc","elapsed_ms":340282366920938463463374607431768211455})");
}

TEST(Writer, BundleRoundTrip) {
    // The second card has a quote in its id and a width in exponent form, so both must survive the
    // writing and the reading.
    ImageCards cards = {{"c1", 5, "data:image/png;base64,AA==", 0.1}, {"c\"2", 0, "s", 1e16}};
    SecretString bundle = write_decrypted_bundle("line\nnext", cards);
    // The bundle spells its key "imageCards", where the replies use "image_cards", and starts with
    // the version 1.
    EXPECT_EQ(bundle.view(),
              "{\"v\":1,\"text\":\"line\\nnext\",\"imageCards\":[{\"id\":\"c1\",\"position\":5,"
              "\"src\":\"data:image/png;base64,AA==\",\"width\":0.1},{\"id\":\"c\\\"2\","
              "\"position\":0,\"src\":\"s\",\"width\":1e+16}]}");
    auto read = parse_decrypted_bundle(bundle.view());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->text.view(), "line\nnext");
    // Stops the test here on a wrong count, since the lines below index both cards.
    ASSERT_EQ(read->image_cards.size(), 2u);
    EXPECT_EQ(read->image_cards[0].id, "c1");
    EXPECT_EQ(read->image_cards[0].position, 5u);
    EXPECT_EQ(read->image_cards[0].width, 0.1); // bit for bit
    EXPECT_EQ(read->image_cards[1].id, "c\"2");
    EXPECT_EQ(read->image_cards[1].width, 1e16);
}

} // namespace
} // namespace gwpp::wire
