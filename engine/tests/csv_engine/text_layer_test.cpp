// Reading, line and field splitting, quoting, extensions and delimiter detection.
#include "csv_engine/detect.hpp"
#include "csv_engine/fields.hpp"
#include "csv_engine/file_kind.hpp"
#include "csv_engine/lines.hpp"
#include "csv_engine/source_text.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::csv_engine {
namespace {

// The ranges index into text, so it must be the same string that was split. Comparing copied
// strings lets a failure print the lines themselves.
std::vector<std::string> texts_of(std::string_view text, const LineList& list) {
    std::vector<std::string> out;
    for (LineRange line : list.lines)
        out.emplace_back(line_text(text, line));
    return out;
}

// An empty limit asks for all lines; terminator is the one line ending the split must report for
// the whole text.
struct SplitCase {
    const char* name;
    std::string text;
    char delimiter;
    std::optional<std::size_t> limit;
    std::vector<std::string> lines;
    std::string terminator;
};

// Expected lines keep their quotes, since splitting finds borders and decodes nothing. A line of
// spaces or tabs is dropped as blank unless it holds the delimiter: "\t\t" stays when splitting by
// tab and goes when splitting by comma. Text without a line ending reports "\n".
TEST(SplitLines, Table) {
    const SplitCase cases[] = {
        {"crlf", "a,b\r\nc,d\r\n", ',', {}, {"a,b", "c,d"}, "\r\n"},
        {"lone cr", "a,b\rc,d", ',', {}, {"a,b", "c,d"}, "\r"},
        {"no terminator", "a,b", ',', {}, {"a,b"}, "\n"},
        {"quoted lf", "a,\"x\ny\"\nc,d\n", ',', {}, {"a,\"x\ny\"", "c,d"}, "\n"},
        {"three commas kept, spaces dropped", ",,,\n   \n\na\n", ',', {}, {",,,", "a"}, "\n"},
        {"tab line kept for tab", "\t\t\n  \nx\n", '\t', {}, {"\t\t", "x"}, "\n"},
        {"tab line dropped for comma", "\t\t\nx\n", ',', {}, {"x"}, "\n"},
        {"unclosed quote", "a\n\"b\nc\nd", ',', {}, {"a", "\"b\nc\nd"}, "\n"},
        {"mid-field quote is literal", "a\"b,c\nd\n", ',', {}, {"a\"b,c", "d"}, "\n"},
        {"escaped quote stays inside", "\"a\"\"\nb\"\nc", ',', {}, {"\"a\"\"\nb\"", "c"}, "\n"},
        {"limit ignores blank lines", "\n\na\n\nb\nc\n", ',', 2, {"a", "b"}, "\n"},
        {"first terminator from blank line", "\r\na\nb", ',', {}, {"a", "b"}, "\r\n"},
    };
    for (const SplitCase& c : cases) {
        // The limit counts kept lines: "\n\na\n\nb\nc\n" with limit 2 passes three blank lines and
        // gives "a" and "b".
        LineList list = split_lines(c.text, c.delimiter, c.limit);
        EXPECT_EQ(texts_of(c.text, list), c.lines) << c.name;
        EXPECT_EQ(list.terminator, c.terminator) << c.name;
    }
}

// Chunked splitting must give exactly the lines of the one-pass scan, whatever the quotes do
// at chunk borders.
TEST(SplitLines, ChunksAgreeWithOnePass) {
    // The standard fixes this generator's sequence and the seed is constant, so a reported round
    // number leads back to the same text on the next run.
    std::mt19937 random(7);
    // Carriage return and line feed are drawn separately, so lone ones mix with "\r\n" pairs, and
    // frequent quotes can hide line endings over long stretches.
    const std::string alphabet = "ab,\"\n\r ";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        std::size_t length = random() % 300;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % alphabet.size()]);
        LineList one = split_lines(text, ',', std::nullopt);
        for (std::size_t chunk : {1u, 3u, 17u, 64u}) {
            LineList chunked = split_lines_in_chunks(text, ',', chunk);
            ASSERT_EQ(chunked.lines, one.lines) << "round " << round << " chunk " << chunk;
            ASSERT_EQ(chunked.terminator, one.terminator) << "round " << round;
        }
    }
}

TEST(Fields, ParseAndExtract) {
    // parse_line drops both quotes and appends what follows the closing one, while field_at on the
    // same malformed field keeps the inner quote. The two can't replace each other on such input.
    EXPECT_EQ(parse_line("\"ab\"cd,e", ','), (std::vector<std::string>{"abcd", "e"}));
    EXPECT_EQ(field_at("\"ab\"cd,e", ',', 0), "ab\"cd");
    // An empty line still has one empty field, and n unquoted delimiters make n + 1 fields, so
    // ",,," gives four.
    EXPECT_EQ(parse_line("", ','), (std::vector<std::string>{""}));
    EXPECT_EQ(parse_line("a,", ','), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(parse_line(",,,", ','), (std::vector<std::string>(4, "")));
    EXPECT_EQ(parse_line("\"x\"\"y\",\"p,q\"", ','), (std::vector<std::string>{"x\"y", "p,q"}));
    EXPECT_EQ(field_at("\"x\"\"y\",z", ',', 0), "x\"y");
    // An index past the last field gives nullopt, which keeps a missing field apart from an empty
    // one.
    EXPECT_EQ(field_at("a,b", ',', 2), std::nullopt);
    EXPECT_EQ(field_count("a,\"b,c\",d", ','), 3u);
    // The byte 0xFF can't occur in UTF-8, so it becomes U+FFFD, written EF BF BD.
    EXPECT_EQ(parse_line("a\xFF", ','), (std::vector<std::string>{"a\xEF\xBF\xBD"}));
}

TEST(Fields, FormatRow) {
    // A field is quoted when it holds the delimiter, a quote or a line feed, with inner quotes
    // doubled; two spaces alone stay bare.
    EXPECT_EQ(format_row({"a", "b,c", "say \"hi\"", "  ", "x\ny"}, ','),
              "a,\"b,c\",\"say \"\"hi\"\"\",  ,\"x\ny\"");
    EXPECT_EQ(format_row({}, ','), "");
    EXPECT_EQ(format_row({"a;b", "c"}, ';'), "\"a;b\";c");
    EXPECT_EQ(delimiter_string('\t'), "\t");
    // A colon is not accepted as a delimiter and falls back to the comma.
    EXPECT_EQ(delimiter_string(':'), ",");
}

TEST(FileKind, ExtensionsAndLockedText) {
    EXPECT_TRUE(is_csv_or_tsv_path("Report.CSV "));
    EXPECT_TRUE(is_csv_or_tsv_path(".csv"));
    EXPECT_FALSE(is_csv_or_tsv_path("csv"));
    EXPECT_TRUE(is_tsv_path("a.TSV"));
    EXPECT_FALSE(is_tsv_path("a.csv"));
    const std::string begin = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
    // Line feed, space and tab before the marker are skipped; a vertical tab is not, so the same
    // marker after one goes unrecognised.
    EXPECT_TRUE(is_locked_text("\n \t" + begin + "\nxyz"));
    EXPECT_FALSE(is_locked_text("\v" + begin));
}

struct DetectCase {
    const char* name;
    std::string filename;
    std::string text;
    std::optional<char> expected;
};

TEST(DetectDelimiter, Table) {
    // 13 two-field lines out of 20 are exactly 0.65, the lowest share that passes; the second text
    // has 12, or 0.60.
    std::string multi13;
    for (int i = 0; i < 20; ++i)
        multi13 += i < 13 ? "a,b\n" : "c\n";
    std::string multi12;
    for (int i = 0; i < 20; ++i)
        multi12 += i < 12 ? "a,b\n" : "c\n";
    // In the tie case both delimiters cut each line into two fields, so the order of preference
    // alone decides.
    const DetectCase cases[] = {
        {"tie goes to comma", "x.csv", "a;b,c\na;b,c\n", ','},
        {"semicolon", "x.csv", "a;b;c\n1;2;3\n", ';'},
        {"tab in tsv", "x.tsv", "a\tb\n1\t2\n", '\t'},
        {"single fields", "x.csv", "a\nb\n", std::nullopt},
        {"single line", "x.csv", "a,b,c", std::nullopt},
        {"txt never", "x.txt", "a,b\n1,2\n", std::nullopt},
        {"blank", "x.csv", " \n\t\n", std::nullopt},
        {"locked after blank lines", "x.csv",
         "\n\n-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----\na,b\n", std::nullopt},
        {"exactly 0.65 passes", "x.csv", multi13, ','},
        {"below 0.65 fails", "x.csv", multi12, std::nullopt},
    };
    for (const DetectCase& c : cases)
        EXPECT_EQ(detect_delimiter(c.filename, c.text), c.expected) << c.name;
}

using ReadFile = TempFolderTest;

TEST_F(ReadFile, RefusesWhatIsNotARegularFile) {
    std::string file = write("a.csv", "x,y\n");
    // The link points to a good file, which is read directly at the end, so the refusal can come
    // from the link alone.
    ASSERT_EQ(::symlink(file.c_str(), path("link.csv").c_str()), 0);
    EXPECT_EQ(read_regular_file(path("link.csv")).error(), "Refusing to open symlinked CSV file.");
    EXPECT_EQ(read_regular_file(folder_.path().string()).error(),
              "Target CSV path is not a regular file.");
    EXPECT_TRUE(
        read_regular_file(path("missing.csv")).error().starts_with("Cannot inspect CSV file: "));
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(path("pipe.csv").c_str(), 0600), 0);
    EXPECT_EQ(read_regular_file(path("pipe.csv")).error(),
              "Target CSV path is not a regular file.");
    EXPECT_EQ(read_regular_file(file)->view(), "x,y\n");
}

TEST_F(ReadFile, SourceSelection) {
    std::string spaced = write(" a.csv", "1,2");
    EXPECT_EQ(select_source(spaced, std::nullopt)->text, "1,2");
    // The source views the request's text, so that text must outlive it.
    const std::optional<std::string> text = "\xEF\xBB\xBFp,q";
    // A path of spaces counts as no path, so the text is used, with its byte order mark removed
    // but reported.
    auto inline_text = select_source(std::string("   "), text);
    EXPECT_EQ(inline_text->text, "p,q");
    EXPECT_TRUE(inline_text->had_byte_order_mark);
    EXPECT_EQ(select_source(std::nullopt, std::nullopt).error(), "Missing CSV path or text.");
    // A large file goes through the parallel read.
    std::string big(70u << 20, 'x');
    EXPECT_EQ(read_regular_file(write("big.csv", big))->view().size(), big.size());
}

} // namespace
} // namespace gwpp::csv_engine
