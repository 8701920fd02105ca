// Large requests through the engine as a process (the request read in place, long replies
// escaped by the pool) against plain references: the text split by a loop, sorted by
// std::sort, encoded and decoded by a byte-at-a-time JSON codec of the test's own.
#include "../vault_keys/key_material_fixture.hpp"
#include "crypto4/crypto4.hpp"
#include "million_lines/email_scan.hpp"
#include "million_lines/transform.hpp"
#include "run_engine.hpp"
#include "wire/json_out.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace gwpp::testing {
namespace {

// Lines with every escape kind, raw and escaped non-ASCII, repeats, addresses and one line
// of more than 1 MiB; about 7 MB, enough for every split path.
std::vector<std::string> big_lines() {
    // The first shape fits the regex timeout.*Error, while "timeout without the word" is a near
    // miss. The two Zeta shapes differ in case and in their second word, which tells a folded sort
    // from a plain byte sort.
    static const char* const shapes[] = {
        "plain words and timeout then Error",
        "quote \" backslash \\ slash / end",
        "controls \b\f\t and \x01\x1F mid\rline",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8 sep",
        "Mail ann.lee@Example.org or bob+x@mail.example.co.uk",
        "timeout without the word",
        "",
        "   ",
        "-12.5e3",
        "Zeta upper",
        "zeta lower",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 280'000; ++i) {
        std::string line = shapes[i % std::size(shapes)];
        // The 11 shapes, the step of 3 and the number 9973 share no factor, so shape and number
        // together repeat after 3 * 11 * 9973 = 329,109 lines, beyond the 280,000 made here.
        // Suffixed lines are therefore all distinct, and the other two thirds repeat the bare
        // shapes. The suffix also turns some blank lines into lines with content.
        if (i % 3 == 0) line += " #" + std::to_string(i % 9973);
        lines.push_back(std::move(line));
    }
    // The long line replaces one in the middle, so it has many short lines on both sides. It holds
    // "timeout" before "Error", so the regex keeps it, and its non-ASCII character and tab sit
    // between two long plain runs.
    lines[177'777] = std::string(600'000, 'x') + "\xC3\xA9\t" + std::string(600'000, 'y') +
                     " timeout \" \\ Error";
    return lines;
}

// Line feeds go between lines and not after the last, so n lines give n - 1 of them. plain_split
// undoes this for a non-empty list whose lines hold no line feed.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// A JSON string that uses every escape form the reader knows, non-ASCII as \u escapes
// (surrogate pairs too) every other time.
std::string encode(std::string_view text) {
    std::string out = "\"";
    // Slashes and multibyte characters share this flag, and the first one met is escaped. One pass
    // over the 11 shapes flips it five times, for one slash and four characters, so a given
    // character usually takes the other form in the next pass.
    bool escape_next = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        char buffer[16];
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '/':
            out += (escape_next = !escape_next) ? "\\/" : "/";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
            out += buffer;
        } else if (c >= 0xC0 && (escape_next = !escape_next)) {
            // The lead byte gives the sequence length n, and 0x7F >> n keeps its payload bits: C3
            // A9 has n = 2, C3 & 0x1F = 3, and (3 << 6) | 0x29 = 0xE9. The following bytes are
            // read unchecked, so the text must be valid UTF-8 that doesn't end inside a character.
            std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            char32_t cp = c & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            // Code points above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // whose high part 0x3D gives D83D and whose low ten bits 0x200 give DE00. The pair
            // takes 12 characters and a terminator, which fit the buffer.
            if (cp >= 0x10000)
                std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x",
                              unsigned(0xD800 + ((cp - 0x10000) >> 10)),
                              unsigned(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            else
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(cp));
            out += buffer;
            // The loop's own step passes the lead byte, so this skips just the continuation bytes.
            i += n - 1;
        } else {
            // A multibyte character left raw passes here byte by byte; its continuation bytes are
            // below 0xC0 and so don't flip the flag.
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The writer's escaping, one byte at a time, for valid UTF-8.
std::string plain_reply_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        static const char hex[] = "0123456789abcdef";
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Starting with one empty line makes empty text one line and gives text ending in a line feed a
// last empty line. A carriage return is ordinary content, as in the shape "mid\rline".
std::vector<std::string> plain_split(const std::string& text) {
    std::vector<std::string> lines{""};
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Folds ASCII letters alone and ignores the locale, so the bytes of non-ASCII characters stay as
// they are.
std::string fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Where char is signed, 0xC3 is -61 and would sort before "a"; the casts put it after all ASCII.
bool unsigned_less(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Folded text decides first, so "zeta lower" comes before "Zeta upper" although Z is the smaller
// byte. Raw bytes break ties, which leaves only identical lines equal: the unstable std::sort then
// has one possible result, and reversing it gives the exact descending order.
bool alpha_less(const std::string& a, const std::string& b) {
    std::string fa = fold(a), fb = fold(b);
    if (fa != fb) return unsigned_less(fa, fb);
    return unsigned_less(a, b);
}

// An empty line is blank too, as the search finds nothing. A carriage return counts as content.
bool blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Plain form of the regex timeout.*Error. Looking after the first "timeout" is enough, because an
// "Error" that follows a later one follows the first as well. The 7 is the length of "timeout".
bool keeps(const std::string& line) {
    std::size_t at = line.find("timeout");
    return at != std::string::npos && line.find("Error", at + 7) != std::string::npos;
}

std::string lines_reply_text(std::vector<std::string> lines) {
    return plain_reply_string(joined(lines));
}

// The fields member is raw JSON pasted into the request after its text, so it must hold complete
// members without a trailing comma.
struct Row {
    const char* name;
    const char* command;
    std::string fields;
    std::string key;                                         // the reply member compared
    std::function<std::string(const std::string&)> expected; // its written value
};

// Returns the value as written, still escaped and with its quotes or brackets. Quotes inside a
// value are escaped, so neither the key pattern nor the end pattern can match within text. The
// wanted member must be followed by another one, whose opening quote is part of the end pattern.
std::string member(const std::string& reply, const std::string& key) {
    const std::string start = "\"" + key + "\":";
    std::size_t at = reply.find(start);
    if (at == std::string::npos) return "<no " + key + ">";
    at += start.size();
    // The value ends at the comma after its closing quote or bracket.
    std::size_t end = reply.find(key == "emails" ? "],\"" : "\",\"", at);
    // The end position is that of the closing quote or bracket, and the + 1 keeps it.
    return reply.substr(at, end - at + 1);
}

std::string run_request(const char* command, const std::string& body) {
    TempFolder folder;
    const std::string path = folder / "request.json";
    // The stream is a temporary that closes at the end of this statement, so the whole body is in
    // the file before the engine starts.
    std::ofstream(path, std::ios::binary) << body;
    EngineInput input;
    input.file = path;
    EngineRun run = run_engine({command}, input);
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    return run.out;
}

// Encodes the text once and sends it with each row's command. The lambdas hold text by reference,
// which works because the rows don't outlive this call.
void line_tools_match_plain_references(const std::string& text) {
    const std::string request_text = encode(text);
    ASSERT_GT(text.size(), std::size_t{6} << 20);
    const std::vector<Row> rows = {
        {"sort_alpha", "transform_lines", R"("mode":"sort_alpha")", "text",
         [&](const std::string&) {
             std::vector<std::string> sorted = plain_split(text);
             std::sort(sorted.begin(), sorted.end(), alpha_less);
             return lines_reply_text(sorted);
         }},
        {"sort_alpha_desc", "transform_lines", R"("mode":"sort_alpha_desc")", "text",
         [&](const std::string&) {
             std::vector<std::string> sorted = plain_split(text);
             std::sort(sorted.begin(), sorted.end(), alpha_less);
             std::reverse(sorted.begin(), sorted.end());
             return lines_reply_text(sorted);
         }},
        {"dedupe", "transform_lines", R"("mode":"dedupe")", "text",
         [&](const std::string&) {
             std::vector<std::string> kept;
             std::unordered_set<std::string> seen;
             for (const std::string& line : plain_split(text))
                 if (seen.insert(line).second) kept.push_back(line);
             return lines_reply_text(kept);
         }},
        {"keep regex", "transform_lines",
         R"("mode":"keep","query":"timeout.*Error","case_sensitive":true,"use_regex":true)", "text",
         [&](const std::string&) {
             std::vector<std::string> kept;
             for (const std::string& line : plain_split(text))
                 if (keeps(line)) kept.push_back(line);
             return lines_reply_text(kept);
         }},
        {"remove_empty", "transform_lines", R"("mode":"remove_empty")", "text",
         [&](const std::string&) {
             std::vector<std::string> kept;
             for (const std::string& line : plain_split(text))
                 if (!blank(line)) kept.push_back(line);
             return lines_reply_text(kept);
         }},
        // No plain form of these orders and scanners: the handler itself on the decoded text.
        {"sort_num", "transform_lines", R"("mode":"sort_num")", "text",
         [&](const std::string&) {
             return plain_reply_string(
                 million_lines::transform_text(text, "sort_num", {})->text.joined());
         }},
        {"extract_emails", "extract_emails", R"("deduplicate":true)", "emails",
         [&](const std::string&) {
             // The array is built as the engine writes it, without spaces; a size above 1 means
             // that an entry already follows the bracket.
             std::string out = "[";
             for (std::string_view found : million_lines::find_emails(text, "", true))
                 out += (out.size() > 1 ? "," : "") + plain_reply_string(found);
             return out + "]";
         }},
    };
    for (const Row& row : rows) {
        std::string reply =
            run_request(row.command, "{\"text\":" + request_text + "," + row.fields + "}");
        std::string expected = row.expected(text);
        std::string got = member(reply, row.key);
        // Sizes are compared first and the texts through a plain bool, since EXPECT_EQ on the
        // strings would print megabytes on a mismatch.
        EXPECT_EQ(got.size(), expected.size()) << row.name;
        EXPECT_TRUE(got == expected) << row.name << ": replies differ";
    }
}

// The same lines with nothing to escape: long results are then copied line by line.
std::string without_escapes(std::string text) {
    // One "~" replaces one byte, so length and line count stay the same and a two-byte character
    // becomes "~~". Line feeds must stay, as they separate the lines.
    for (char& c : text)
        if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' ||
                          static_cast<unsigned char>(c) >= 0x80))
            c = '~';
    return text;
}

TEST(BigRequests, LineToolsMatchPlainReferences) {
    const std::string rich = joined(big_lines());
    for (const std::string& text : {rich, without_escapes(rich)})
        line_tools_match_plain_references(text);
}

TEST(BigRequests, LockAndUnlockRoundTripByteForByte) {
    TempFolder material;
    // The keys must be in place before the lock run and stay the same until both unlocks are done,
    // so the folder lives to the end of the test.
    use_fresh_key_material(material);
    std::string text = joined(big_lines());
    text.resize(std::size_t{6} << 20); // cut inside a line: any text locks
    // The cut may fall inside a character, and encode reads whole characters. Continuation bytes
    // are dropped first and then their lead byte, so a text cut after E2 82 loses both; a complete
    // last character goes as well.
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();

    std::string locked_reply =
        run_request("lock", "{\"text\":" + encode(text) + ",\"password\":\"pw \\u00e9\"}");
    std::string armored = member(locked_reply, "text");
    // Base64 writes four characters for three bytes, so the armor must outgrow the text. A reply
    // without the member stops the test here.
    ASSERT_GT(armored.size(), text.size());
    // Armor holds only base64, header lines and line feeds: its escaped form is plain.
    std::string locked;
    // Starts after the opening quote and stops before the closing one, turning each escaped line
    // feed back into one byte.
    for (std::size_t i = 1; i + 1 < armored.size(); ++i) {
        if (armored[i] == '\\' && armored[i + 1] == 'n') {
            locked += '\n';
            ++i;
        } else {
            locked += armored[i];
        }
    }

    // The locked text unlocks the same in the handler called directly...
    auto direct = crypto4::unlock(locked, SecretString("pw \xC3\xA9"), std::nullopt);
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_TRUE(direct->text.view() == text);
    // ...and through the engine, its reply written as a plain writer writes it.
    std::string unlocked_reply =
        run_request("unlock", "{\"text\":" + armored + ",\"password\":\"pw \\u00e9\"}");
    // The armor went back into the request in its escaped form, quotes included, so it needed no
    // new encoding.
    EXPECT_TRUE(member(unlocked_reply, "text") == plain_reply_string(text));
}

TEST(BigRequests, InvalidUtf8InALongTextIsRefusedAsBefore) {
    // C3 announces a two-byte character, but "(" is no continuation byte. It comes after 5 MiB of
    // valid text, so a check of the beginning alone would miss it.
    std::string body = "{\"text\":\"" + std::string(5 << 20, 'a') + "\xC3(\",\"mode\":\"dedupe\"}";
    TempFolder folder;
    const std::string path = folder / "request.json";
    std::ofstream(path, std::ios::binary) << body;
    EngineInput input;
    input.file = path;
    EngineRun run = run_engine({"transform_lines"}, input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Failed to read request: stream did not contain valid UTF-8");
    EXPECT_EQ(run.out, "");
}

// A large request file is read by pieces from where standard input stands, as a pipe would
// give it.
TEST(BigRequests, RequestFilesReadFromWhereInputStands) {
    const std::string body = "{\"text\":" + encode(joined(big_lines())) + ",\"mode\":\"dedupe\"}";
    ASSERT_GT(body.size(), std::size_t{4} << 20);
    // These 24 bytes are not JSON, so an engine that went back to the start of the file would fail
    // to parse the request.
    const std::string skipped = "bytes before the request";
    TempFolder folder;
    const std::string path = folder / "request.json";
    std::ofstream(path, std::ios::binary) << skipped << body;
    EngineInput from_file;
    from_file.file = path;
    from_file.file_offset = static_cast<long>(skipped.size());
    EngineRun read = run_engine({"transform_lines"}, from_file);
    // The same body given as bytes is the reference, and both runs must succeed before their texts
    // are compared.
    EngineRun piped = run_engine({"transform_lines"}, {body});
    ASSERT_EQ(read.status, 0) << read.err;
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(member(read.out, "text") == member(piped.out, "text"));
}

// The writer's long-text path cuts texts into pieces: every piece boundary, invalid bytes
// included, gives what one pass gives.
TEST(BigRequests, LongRepliesMatchOnePassWriting) {
    std::string text;
    // The unit has 18 bytes: 15 valid ones, then FF, a lone continuation byte and a lead byte
    // without its follower. Unless a piece size is a multiple of 18, its borders fall at changing
    // places in the unit, inside characters too.
    const std::string unit = "ab\"\\\n\x01\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\x80\xC3";
    while (text.size() < (std::size_t{9} << 20))
        text += unit;
    std::string expected = "\"";
    for (std::size_t i = 0; i < text.size(); i += unit.size()) {
        std::string_view piece = std::string_view(text).substr(i, unit.size());
        // The last three bytes are invalid alone: each becomes U+FFFD, except that the lead
        // byte before the next unit's 'a' is invalid too.
        expected += plain_reply_string(piece.substr(0, 15)).substr(1);
        // The call above adds a closing quote for each unit, which must go; substr(1) has already
        // cut the opening one.
        expected.pop_back();
        expected += "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
    }
    expected += "\"";
    JsonOut out;
    out.string(text);
    EXPECT_EQ(out.text().size(), expected.size());
    EXPECT_TRUE(out.text().view() == expected);
}

} // namespace
} // namespace gwpp::testing
