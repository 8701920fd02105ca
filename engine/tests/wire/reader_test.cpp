// The request reader against exact messages and positions.
#include "wire/bundle.hpp"
#include "wire/request_reader.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace gwpp::wire {
namespace {

// Collapses a read to one string, "ok" or the rendered error, so that both reader tables can be
// compared with plain string equality. The value read is dropped here: a case that goes through
// this shows that a text is accepted or how it is refused, not what landed in the fields.
template <typename T>
std::string outcome(const Result<T>& result) {
    return result ? "ok" : result.error();
}

// The reader of each structure by its name; "ok" or the rendered error.
const std::map<std::string, std::function<std::string(std::string_view)>> readers = {
    {"LockReq", [](std::string_view t) { return outcome(parse_lock_req(t)); }},
    {"UnlockReq", [](std::string_view t) { return outcome(parse_unlock_req(t)); }},
    {"RecoverReq", [](std::string_view t) { return outcome(parse_recover_req(t)); }},
    {"BatchReq", [](std::string_view t) { return outcome(parse_batch_req(t)); }},
    {"CleanEmails", [](std::string_view t) { return outcome(parse_clean_emails_request(t)); }},
    {"PackDomains", [](std::string_view t) { return outcome(parse_pack_domains_request(t)); }},
    {"BtcHash", [](std::string_view t) { return outcome(parse_btc_hash_request(t)); }},
    {"Audit", [](std::string_view t) { return outcome(parse_audit_request(t)); }},
    {"CsvPage", [](std::string_view t) { return outcome(parse_csv_page_request(t)); }},
    {"CsvEditCell", [](std::string_view t) { return outcome(parse_csv_edit_cell_request(t)); }},
    {"CsvArrange", [](std::string_view t) { return outcome(parse_csv_smart_arrange_request(t)); }},
    {"ExtractEmails", [](std::string_view t) { return outcome(parse_extract_emails_request(t)); }},
    {"LineTransform", [](std::string_view t) { return outcome(parse_line_transform_request(t)); }},
    {"BtcMerkle", [](std::string_view t) { return outcome(parse_btc_merkle_request(t)); }},
    {"Bundle", [](std::string_view t) { return outcome(parse_decrypted_bundle(t)); }},
};

// The same readers over a writable copy of the text, as the frame reads its request: long
// texts are decoded in place, with the same outcome.
template <typename S>
std::string in_place(std::string_view text) {
    // The copy leaves the case's own input unchanged, so the same input can be read again and
    // printed on failure. It also has to live until the outcome is taken, because a structure read
    // in place can hold views into this buffer.
    std::string buffer(text);
    // The result is a temporary and only a string of its own leaves the function, so no view into
    // the buffer survives the return.
    return outcome(parse_in_place<S>(buffer));
}

// The keys must be spelled as in the table above, since one structure name looks up both. Bundle
// has no entry here, so its cases run through the copying reader alone. Plain function pointers
// are enough because the functions capture nothing.
const std::map<std::string, std::string (*)(std::string_view)> in_place_readers = {
    {"LockReq", in_place<LockReq>},
    {"UnlockReq", in_place<UnlockReq>},
    {"RecoverReq", in_place<RecoverReq>},
    {"BatchReq", in_place<BatchReq>},
    {"CleanEmails", in_place<CleanEmailsRequest>},
    {"PackDomains", in_place<PackDomainsRequest>},
    {"BtcHash", in_place<BtcHashRequest>},
    {"Audit", in_place<AuditRequest>},
    {"CsvPage", in_place<CsvPageRequest>},
    {"CsvEditCell", in_place<CsvEditCellRequest>},
    {"CsvArrange", in_place<CsvSmartArrangeRequest>},
    {"ExtractEmails", in_place<ExtractEmailsRequest>},
    {"LineTransform", in_place<LineTransformRequest>},
    {"BtcMerkle", in_place<BtcMerkleRequest>},
};

// One row of a table test: an input, the reader to give it to and the exact outcome.
struct Case {
    const char* name;
    // A key of the reader tables, not necessarily the C++ type's name: "CsvArrange" stands for
    // CsvSmartArrangeRequest.
    const char* structure;
    // Built from a literal, so it ends at the first zero byte; a case that needs a zero byte
    // inside the text must construct the string with an explicit length.
    std::string input;
    // Either "ok" or the whole message with its line and column; the comparison is exact, not by
    // prefix.
    std::string expected;
};

// Runs each case through the copying reader and, where there is one, through the in-place reader
// too, holding both to the same expected string. The checks are EXPECT, so one failing case does
// not hide those after it.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // An unknown structure name makes at() throw, which fails the test and leaves the
        // remaining cases unrun.
        std::string got = readers.at(c.structure)(c.input);
        EXPECT_EQ(got, c.expected) << c.name << "\ninput: " << c.input;
        // Looked up with find and not at(), because a structure without an in-place reader is
        // allowed and just skips the second check.
        if (auto reader = in_place_readers.find(c.structure); reader != in_place_readers.end()) {
            EXPECT_EQ(reader->second(c.input), c.expected) << c.name << " (in place)";
        }
    }
}

// The messages about the JSON text itself, with their positions.
TEST(Reader, SyntaxMessagesAndPositions) {
    run_cases({
        {"empty text", "LockReq", "", "EOF while parsing a value at line 1 column 0"},
        {"blank lines", "LockReq", "  \n", "EOF while parsing a value at line 2 column 0"},
        {"trailing comma in list", "BtcMerkle", R"({"items":["a",]})",
         "trailing comma at line 1 column 15"},
        {"trailing comma in object", "BtcMerkle", R"({"items":[],})",
         "trailing comma at line 1 column 13"},
        {"missing colon", "BtcMerkle", R"({"items" [])", "expected `:` at line 1 column 10"},
        {"key not a string", "BtcMerkle", R"({5:1})", "key must be a string at line 1 column 2"},
        {"comma before first key", "BtcMerkle", R"({,})",
         "key must be a string at line 1 column 2"},
        {"leading zero", "BtcMerkle", R"({"x":01})", "invalid number at line 1 column 7"},
        {"sign without digits", "BtcMerkle", R"({"x":-x})", "invalid number at line 1 column 7"},
        {"point without digits", "BtcMerkle", R"({"x":1.x})", "invalid number at line 1 column 8"},
        {"exponent without digits", "BtcMerkle", R"({"x":1e+})",
         "invalid number at line 1 column 9"},
        {"float too large", "PackDomains", R"({"text":"","min_group_size":1e400})",
         "number out of range at line 1 column 33"},
        {"unknown escape", "BtcMerkle", R"({"items":["\x"]})",
         "invalid escape at line 1 column 13"},
        {"raw tab in string", "BtcMerkle", "{\"items\":[\"a\tb\"]}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
        {"raw line feed in string", "BtcMerkle", "{\"items\":[\"a\nb\"]}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"cut word", "CleanEmails", R"({"text":"","sort":tru})",
         "expected ident at line 1 column 22"},
        {"word at end of text", "CleanEmails", R"({"text":"","sort":nul)",
         "EOF while parsing a value at line 1 column 21"},
        {"not a value", "BtcMerkle", R"({"items":[?]})", "expected value at line 1 column 11"},
        {"comma instead of value", "BtcMerkle", R"({"items":[,]})",
         "expected value at line 1 column 11"},
        {"value missing after colon", "BtcMerkle", R"({"items":})",
         "expected value at line 1 column 10"},
        {"list without comma", "BtcMerkle", R"({"items":["a" "b"]})",
         "expected `,` or `]` at line 1 column 15"},
        {"object without comma", "BtcMerkle", R"({"items":[] "mode":"x"})",
         "expected `,` or `}` at line 1 column 13"},
        {"end inside list", "BtcMerkle", R"({"items":["a")",
         "EOF while parsing a list at line 1 column 13"},
        {"end after list comma", "BtcMerkle", R"({"items":["a",)",
         "EOF while parsing a value at line 1 column 14"},
        {"end inside object", "BtcMerkle", R"({"items":[])",
         "EOF while parsing an object at line 1 column 11"},
        {"end after key", "BtcMerkle", R"({"items")",
         "EOF while parsing an object at line 1 column 8"},
        {"end after colon", "BtcMerkle", R"({"items":)",
         "EOF while parsing a value at line 1 column 9"},
        {"end after member comma", "BtcMerkle", R"({"items":[],)",
         "EOF while parsing a value at line 1 column 12"},
        {"end inside string", "BtcMerkle", R"({"items":["ab)",
         "EOF while parsing a string at line 1 column 13"},
        {"end after backslash", "BtcMerkle", R"({"items":["a\)",
         "EOF while parsing a string at line 1 column 13"},
        {"trailing characters", "LockReq", R"({"text":"a","password":"b"}x)",
         "trailing characters at line 1 column 28"},
        {"trailing after white space", "LockReq", "{\"text\":\"a\",\"password\":\"b\"}\n  x",
         "trailing characters at line 2 column 3"},
        {"white space is only four characters", "LockReq", "\xC2\xA0{}",
         "expected value at line 1 column 1"},
        {"byte order mark is not white space", "LockReq", "\xEF\xBB\xBF{}",
         "expected value at line 1 column 1"},
        {"column counts bytes", "BtcMerkle", "{\"items\":[\"\xC3\xA9\xC3\xA9\",?]}",
         "expected value at line 1 column 18"},
    });
}

// Where escapes go wrong: each case names the error and where it is reported.
TEST(Reader, UnicodeEscapes) {
    // The opening quote of the item is byte 11, so an escape starts at 12 and its four digits fill
    // 14 to 17. A lone trailing surrogate is known at its last digit, 17. After a leading one the
    // reader wants a backslash at 18 and a u at 19, and reports whichever is wrong. A complete
    // second escape that is no trailing surrogate is reported at its last digit, 23.
    run_cases({
        {"escaped key matches", "BtcMerkle", R"({"\u0069tems":[]})", "ok"},
        {"pair decodes", "BtcMerkle", R"({"items":["\uD83D\uDE00"]})", "ok"},
        {"non-hex digit", "BtcMerkle", R"({"items":["\u12x4"]})",
         "invalid escape at line 1 column 16"},
        {"fewer than four before the end", "BtcMerkle", R"({"items":["\u12)",
         "EOF while parsing a string at line 1 column 15"},
        {"leading surrogate then quote", "BtcMerkle", R"({"items":["\uD800"]})",
         "unexpected end of hex escape at line 1 column 18"},
        {"leading surrogate then other escape", "BtcMerkle", R"({"items":["\uD800\n"]})",
         "unexpected end of hex escape at line 1 column 19"},
        {"leading surrogate then non-trailing", "BtcMerkle", R"({"items":["\uD800\u0041"]})",
         "lone leading surrogate in hex escape at line 1 column 23"},
        {"lone trailing surrogate", "BtcMerkle", R"({"items":["\uDC00"]})",
         "lone leading surrogate in hex escape at line 1 column 17"},
        {"leading surrogate at end of text", "BtcMerkle", R"({"items":["\uD800)",
         "EOF while parsing a string at line 1 column 17"},
        {"skipped strings are checked alike", "BtcMerkle", R"({"x":"\uD800","items":[]})",
         "unexpected end of hex escape at line 1 column 13"},
    });
}

// Content messages: missing, duplicate, wrong type, wrong length.
TEST(Reader, StructureMessages) {
    // Missing fields are reported at the closing brace and duplicates at the end of the second
    // key, before its value is read; a null counts as a first occurrence. A wrong scalar is
    // reported at its last byte, but a wrong list or map at the byte before its bracket, so " {}"
    // for image_cards gives 42, the space. Absent and null differ: require_private_key may be left
    // out but not be null. In array form a key that objects may omit can still be required, so
    // LockReq refuses two elements and accepts three.
    run_cases({
        {"empty object", "LockReq", "{}", "missing field `text` at line 1 column 2"},
        {"only text", "LockReq", R"({"text":"a"})", "missing field `password` at line 1 column 12"},
        {"number for text", "LockReq", R"({"text":5})",
         "invalid type: integer `5`, expected a string at line 1 column 9"},
        {"duplicate key", "LockReq", R"({"text":"a","text":"b"})",
         "duplicate field `text` at line 1 column 18"},
        {"duplicate of null", "CsvPage", R"({"path":null,"path":null})",
         "duplicate field `path` at line 1 column 19"},
        {"bare null", "LockReq", "null",
         "invalid type: null, expected struct LockReq at line 1 column 4"},
        {"bare integer", "LockReq", "42",
         "invalid type: integer `42`, expected struct LockReq at line 1 column 2"},
        {"bare string", "RecoverReq", R"("my answer")",
         "invalid type: string \"my answer\", expected struct RecoverReq at line 1 column 11"},
        {"bare true", "LockReq", "true",
         "invalid type: boolean `true`, expected struct LockReq at line 1 column 4"},
        {"empty array", "LockReq", "[]",
         "invalid length 0, expected struct LockReq with 5 elements at line 1 column 2"},
        {"two strings", "LockReq", R"(["t","p"])",
         "invalid length 2, expected struct LockReq with 5 elements at line 1 column 9"},
        {"two strings and null", "LockReq", R"(["t","p",null])", "ok"},
        {"all five", "LockReq", R"(["t","p",null,[],null])", "ok"},
        {"six elements", "LockReq", R"(["t","p",null,[],null,1])",
         "trailing characters at line 1 column 23"},
        {"comma after last", "LockReq", R"(["t","p",null,[],null,])",
         "trailing comma at line 1 column 23"},
        {"comma then end after last", "LockReq", R"(["t","p",null,[],null,)",
         "EOF while parsing a value at line 1 column 22"},
        {"missing comma after last", "LockReq", R"(["t","p",null,[],null "x"])",
         "expected `,` or `]` at line 1 column 23"},
        {"end after last", "LockReq", R"(["t","p",null,[],null)",
         "EOF while parsing a list at line 1 column 21"},
        {"null cards", "LockReq", R"({"text":"a","password":"b","image_cards":null})",
         "invalid type: null, expected a sequence at line 1 column 45"},
        {"map for cards", "LockReq", R"({"text":"a","password":"b","image_cards": {}})",
         "invalid type: map, expected a sequence at line 1 column 42"},
        {"list for recovery", "LockReq", R"({"text":"a","password":"b","recovery":[]})",
         "invalid length 0, expected struct RecoveryInput with 2 elements at line 1 column 40"},
        {"string for recovery", "LockReq", R"({"text":"a","password":"b","recovery":"x"})",
         "invalid type: string \"x\", expected struct RecoveryInput at line 1 column 41"},
        {"null recovery", "LockReq", R"({"text":"a","password":"b","recovery":null})", "ok"},
        {"capital key", "LockReq", R"({"Text":"a","password":"b"})",
         "missing field `text` at line 1 column 27"},
        {"unlock of two", "UnlockReq", R"(["t","p"])", "ok"},
        {"unlock of one", "UnlockReq", R"(["t"])",
         "invalid length 1, expected struct UnlockReq with 3 elements at line 1 column 5"},
        {"recover of four", "RecoverReq", R"(["t","a",null,1])",
         "trailing characters at line 1 column 15"},
        {"audit empty object", "Audit", "{}", "ok"},
        {"audit empty array", "Audit", "[]", "ok"},
        {"audit null logs", "Audit", R"({"runtime_logs":null})",
         "invalid type: null, expected a sequence at line 1 column 20"},
        {"audit log short", "Audit", R"({"runtime_logs":[["e","s"]]})",
         "invalid length 2, expected struct RuntimeLogInput with 3 elements at line 1 column 26"},
        {"audit six elements", "Audit", R"([null,null,null,null,[],1])",
         "trailing characters at line 1 column 25"},
        {"batch of four", "BatchReq", R"(["f","lock","p",[]])",
         "invalid length 4, expected struct BatchReq with 8 elements at line 1 column 19"},
        {"batch of five", "BatchReq", R"(["f","lock","p",[],null])", "ok"},
        {"batch map repeated path", "BatchReq",
         R"({"folder":"f","mode":"m","password":"p","paths":[],"image_cards_by_path":{"a":[],"a":[]}})",
         "ok"},
        {"batch map of null", "BatchReq",
         R"({"folder":"f","mode":"m","password":"p","paths":[],"image_cards_by_path":{"a":null}})",
         "invalid type: null, expected a sequence at line 1 column 82"},
        {"batch list for map", "BatchReq",
         R"({"folder":"f","mode":"m","password":"p","paths":[],"image_cards_by_path":[]})",
         "invalid type: sequence, expected a map at line 1 column 73"},
        {"personal key without flag", "LockReq",
         R"({"text":"a","password":"b","personal_key":{"spki_b64":"k"}})", "ok"},
        {"personal key null flag", "LockReq",
         R"({"text":"a","password":"b","personal_key":{"spki_b64":"k","require_private_key":null}})",
         "invalid type: null, expected a boolean at line 1 column 84"},
        {"card without width", "LockReq",
         R"({"text":"a","password":"b","image_cards":[{"id":"1","position":0,"src":"s"}]})",
         "missing field `width` at line 1 column 75"},
        {"card null width", "LockReq",
         R"({"text":"a","password":"b","image_cards":[{"id":"1","position":0,"src":"s","width":null}]})",
         "invalid type: null, expected f64 at line 1 column 87"},
        {"card as array", "LockReq",
         R"({"text":"a","password":"b","image_cards":[["1",0,"s",320]]})", "ok"},
        {"card array short", "LockReq",
         R"({"text":"a","password":"b","image_cards":[["1",0,"s"]]})",
         "invalid length 3, expected struct ImageCardPayload with 4 elements at line 1 column 53"},
        {"unknown keys skipped", "ExtractEmails",
         R"({"text":"a","x":[1,{}],"y":{"z":[[],null,true]}})", "ok"},
        {"string found value escaped", "PackDomains",
         "{\"text\":\"a\",\"min_group_size\":\"q\\\"\\\\\\t\\n\\r\\u0001\\u2028\"}",
         "invalid type: string \"q\\\"\\\\\\t\\n\\r\\u{1}\\u{2028}\", expected usize at line 1 "
         "column 54"},
        {"unprintable found characters escaped", "PackDomains",
         "{\"text\":\"a\",\"min_group_size\":\"\xC3\xA9\\u0080\\u202E\\uE000\"}",
         "invalid type: string \"\xC3\xA9\\u{80}\\u{202e}\\u{e000}\", expected usize at line 1 "
         "column 51"},
    });
}

// The frame's own six requests: defaults, array lengths, ranges, key case.
TEST(Reader, FrameRequests) {
    // The length in a message is the place of the first element that cannot be filled in, not the
    // count given. For [null,null,"f"] elements four to six take defaults and the seventh has none
    // in array form, so the message says 6 although three were sent; with seven elements the
    // eighth is defaulted. When several keys are missing, the first in the structure's order is
    // named: row_index before value. Ranges are those of the integer type alone, so a sort_dir of
    // 127 or a negative row_index passes the reader.
    run_cases({
        {"csv page filename only", "CsvPage", R"({"filename":"a.csv"})", "ok"},
        {"csv page three elements", "CsvPage", R"([null,null,"f"])",
         "invalid length 6, expected struct CsvPageRequest with 8 elements at line 1 column 15"},
        {"csv page seven elements", "CsvPage", R"([null,null,"f",0,0,"",null])", "ok"},
        {"sort_dir 200", "CsvPage", R"({"filename":"f","sort_dir":200})",
         "invalid value: integer `200`, expected i8 at line 1 column 30"},
        {"sort_dir -128", "CsvPage", R"({"filename":"f","sort_dir":-128})", "ok"},
        {"sort_dir 127", "CsvPage", R"({"filename":"f","sort_dir":127})", "ok"},
        {"sort_dir -129", "CsvPage", R"({"filename":"f","sort_dir":-129})",
         "invalid value: integer `-129`, expected i8 at line 1 column 31"},
        {"sort_col null", "CsvPage", R"({"filename":"f","sort_col":null})", "ok"},
        {"filename null", "CsvPage", R"({"filename":null})",
         "invalid type: null, expected a string at line 1 column 16"},
        {"edit cell without value", "CsvEditCell",
         R"({"path":"p","delimiter":",","row_index":1,"col_index":0})",
         "missing field `value` at line 1 column 56"},
        {"edit cell without row and value", "CsvEditCell",
         R"({"path":"p","delimiter":",","col_index":0})",
         "missing field `row_index` at line 1 column 42"},
        {"edit cell negative row", "CsvEditCell",
         R"({"path":"p","delimiter":",","row_index":-5,"col_index":0,"value":""})", "ok"},
        {"arrange of three", "CsvArrange", R"([null,null,"f"])", "ok"},
        {"arrange of two", "CsvArrange", R"([null,null])",
         "invalid length 2, expected struct CsvSmartArrangeRequest with 4 elements at line 1 "
         "column 11"},
        {"merkle mode only", "BtcMerkle", R"({"mode":"txid"})",
         "missing field `items` at line 1 column 15"},
        {"merkle capital items", "BtcMerkle", R"({"Items":[]})",
         "missing field `items` at line 1 column 12"},
        {"merkle empty items", "BtcMerkle", R"({"items":[]})", "ok"},
        {"merkle null items", "BtcMerkle", R"({"items":null})",
         "invalid type: null, expected a sequence at line 1 column 13"},
        {"transform defaults", "LineTransform", R"(["t"])", "ok"},
        {"transform six", "LineTransform", R"(["t","","",false,false,1])",
         "trailing characters at line 1 column 24"},
        {"transform flag as string", "LineTransform", R"({"text":"t","use_regex":"yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 29"},
    });
}

// The kind of message follows how the number was classified before it met its field. Digits alone
// are an integer while they fit u64, or i64 when negative; beyond that they become a float. So
// 9223372036854775808 for an i64 is an integer of invalid value, while 18446744073709551616 for a
// u64 is a float of invalid type. A point or exponent makes a float even when the value is whole,
// so 10.0 and 1e2 are refused for integer fields.
TEST(Reader, Numbers) {
    // Syntax is checked first, then the float's range, then the field's type: -1e999 for a u64 is
    // reported as out of range and not as a wrong type. In a skipped value the range is not looked
    // at, so 1e999 under an unknown key passes. A number ends at the first byte that cannot
    // continue it, so in 1x the fault is the missing comma at the x.
    run_cases({
        {"u64 max", "CsvPage", R"({"filename":"f","page":18446744073709551615})", "ok"},
        {"u64 max plus one", "CsvPage", R"({"filename":"f","page":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 43"},
        {"negative for u64", "CsvPage", R"({"filename":"f","page":-5})",
         "invalid value: integer `-5`, expected u64 at line 1 column 25"},
        {"fraction for u64", "CsvPage", R"({"filename":"f","page":1.5})",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 26"},
        {"whole float for usize", "PackDomains", R"({"text":"","min_group_size":10.0})",
         "invalid type: floating point `10.0`, expected usize at line 1 column 32"},
        {"exponent for u64", "CsvPage", R"({"filename":"f","page":1e2})",
         "invalid type: floating point `100.0`, expected u64 at line 1 column 26"},
        {"negative usize", "PackDomains", R"({"text":"","min_group_size":-1})",
         "invalid value: integer `-1`, expected usize at line 1 column 30"},
        {"zero usize", "PackDomains", R"({"text":"","min_group_size":0})", "ok"},
        {"minus zero is the integer 0", "PackDomains", R"({"text":"","min_group_size":-0})", "ok"},
        {"u32 overflow", "BtcHash", R"({"input":"","pbkdf2_iterations":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 42"},
        {"u32 max", "BtcHash", R"({"input":"","pbkdf2_iterations":4294967295})", "ok"},
        {"i64 min", "CsvEditCell",
         R"({"path":"p","delimiter":",","row_index":-9223372036854775808,"col_index":0,"value":""})",
         "ok"},
        {"below i64 min", "CsvEditCell",
         R"({"path":"p","delimiter":",","row_index":-9223372036854775809,"col_index":0,"value":""})",
         "invalid type: floating point `-9.223372036854776e+18`, expected i64 at line 1 column 60"},
        {"above i64 max", "CsvEditCell",
         R"({"path":"p","delimiter":",","row_index":9223372036854775808,"col_index":0,"value":""})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 59"},
        {"out of range wins over type", "CsvPage", R"({"filename":"f","page":-1e999})",
         "number out of range at line 1 column 29"},
        {"big numbers skipped unchecked", "CsvPage", R"({"filename":"f","x":1e999})", "ok"},
        {"end inside fraction", "CsvPage", R"({"filename":"f","page":1.)",
         "EOF while parsing a value at line 1 column 25"},
        {"end inside exponent", "CsvPage", R"({"filename":"f","page":1e)",
         "EOF while parsing a value at line 1 column 25"},
        {"end after minus", "CsvPage", R"({"filename":"f","page":-)",
         "EOF while parsing a value at line 1 column 24"},
        {"number glued to word", "CsvPage", R"({"filename":"f","page":1x})",
         "expected `,` or `}` at line 1 column 25"},
    });
}

// The table tests see only accepted or refused, so the decoded fields and defaults are checked
// here. Each result is asserted before it is dereferenced; a failed ASSERT leaves the whole test,
// and the structures further down are then not checked.
TEST(Reader, ValuesReadAsTheTablesSay) {
    auto csv = parse_csv_page_request(R"({"filename":"a.csv"})");
    ASSERT_TRUE(csv);
    // Absent optional fields stay empty, which keeps "not sent" apart from "sent as an empty
    // string", while filter, which is not optional, becomes the empty string.
    EXPECT_FALSE(csv->path);
    EXPECT_FALSE(csv->text);
    EXPECT_EQ(csv->page, 0u);
    EXPECT_EQ(csv->page_size, 0u);
    EXPECT_EQ(csv->filter, "");
    EXPECT_FALSE(csv->sort_col);
    EXPECT_EQ(csv->sort_dir, 0);

    auto pack = parse_pack_domains_request(R"({"text":"x"})");
    ASSERT_TRUE(pack);
    // The default is 10 and not the zero of an empty integer; an explicit 0 is also accepted by
    // the reader, as the number cases show.
    EXPECT_EQ(pack->min_group_size, 10u);

    // The array form takes the same defaults for its missing tail: one element is given and both
    // flags still come out true.
    auto clean = parse_clean_emails_request(R"(["x"])");
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->deduplicate);
    EXPECT_TRUE(clean->sort);

    // A raw literal, so the reader gets the backslashes and does the decoding itself. The pair
    // d83d de00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is the four bytes F0 9F
    // 98 80 expected below.
    auto merkle = parse_btc_merkle_request(R"({"items":["a\u00e9\ud83d\ude00\n"]})");
    ASSERT_TRUE(merkle);
    EXPECT_EQ(merkle->mode, "text");
    EXPECT_EQ(merkle->items.at(0), "a\xC3\xA9\xF0\x9F\x98\x80\n");

    // One given value beside one defaulted and one absent field shows that setting pbkdf2_bytes
    // leaves its neighbours at their defaults.
    auto hash = parse_btc_hash_request(R"({"input":"","pbkdf2_bytes":256})");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->input_encoding, "utf8");
    EXPECT_EQ(hash->pbkdf2_bytes, 256u);
    EXPECT_FALSE(hash->hmac_key);

    // The two raw literals join into one text. The first card is an object and the second an
    // array, so one list mixes both forms of the same structure.
    auto lock = parse_lock_req(
        R"({"text":"t","password":"p","image_cards":[{"id":"c","position":7,"src":"data:","width":320},)"
        R"(["d",8,"s",-0]],"recovery":{"question":"q","answer":"a"}})");
    ASSERT_TRUE(lock);
    ASSERT_EQ(lock->image_cards.size(), 2u);
    EXPECT_EQ(lock->image_cards[0].width, 320.0);
    EXPECT_EQ(lock->image_cards[0].position, 7u);
    // An equality check would not do, since -0.0 compares equal to 0.0. The text -0 keeps its sign
    // in a floating-point field, although an unsigned field takes it as the integer 0.
    EXPECT_TRUE(std::signbit(lock->image_cards[1].width));
    ASSERT_TRUE(lock->recovery);
    EXPECT_EQ(lock->recovery->answer.view(), "a");
    EXPECT_FALSE(lock->personal_key);

    // The path "a" occurs twice on purpose: keys of a map are data, so repeating one is no
    // duplicate field error.
    auto batch =
        parse_batch_req(R"({"folder":"f","mode":"m","password":"p","paths":["a"],)"
                        R"("image_cards_by_path":{"a":[["1",0,"s",1]],"a":[["2",0,"s",2]]}})");
    ASSERT_TRUE(batch);
    ASSERT_TRUE(batch->image_cards_by_path);
    // The later list replaces the earlier one. Had the two been joined, the first card would have
    // the id "1".
    EXPECT_EQ(batch->image_cards_by_path->at("a").at(0).id, "2");

    // A number too small for a double becomes 0 and is accepted, unlike 1e400, which is refused as
    // out of range.
    auto tiny = parse_lock_req(R"({"text":"t","password":"p","image_cards":[["x",0,"s",1e-400]]})");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->image_cards[0].width, 0.0);
}

// The key v is skipped as unknown: it is no element of the array form, where the text comes first
// and can stand alone. A card's missing field is reported at the card's own closing brace, byte
// 36, not at the end of the bundle. The refusal of bytes that are not UTF-8 carries no line or
// column, unlike the other messages here.
TEST(Reader, BundleForms) {
    run_cases({
        {"object with version", "Bundle", R"({"v":1,"text":"t","imageCards":[]})", "ok"},
        {"no cards", "Bundle", R"({"v":1,"text":"t"})", "ok"},
        {"array of one", "Bundle", R"(["t"])", "ok"},
        {"array of two", "Bundle", R"(["t",[]])", "ok"},
        {"no text", "Bundle", R"({"v":1})", "missing field `text` at line 1 column 7"},
        {"repeated cards", "Bundle", R"({"text":"t","imageCards":[],"imageCards":[]})",
         "duplicate field `imageCards` at line 1 column 40"},
        {"after the brace", "Bundle", R"({"text":"t"} 1)",
         "trailing characters at line 1 column 14"},
        {"bad card", "Bundle", R"({"text":"t","imageCards":[{"id":"1"}]})",
         "missing field `position` at line 1 column 36"},
        {"not UTF-8", "Bundle", "{\"text\":\"\xFF\"}", "stream did not contain valid UTF-8"},
    });
}

// Long texts decoded over their own bytes: the same text as a copy, and positions that count
// only the request's own line feeds, not those its escapes decode to.
TEST(Reader, InPlaceTexts) {
    const std::string escaped = R"(a\nb\"c\\d\/e\bf\fg\rh\ti\u00e9\u20AC\ud83d\ude00j)";
    const std::string decoded = "a\nb\"c\\d/e\bf\fg\rh\ti\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80j";
    std::string request = R"({"text":")" + escaped + R"(","mode":"sort_alpha"})";
    // This has to come before the in-place read, which rewrites the bytes of request; afterwards
    // they are no longer the JSON text that was built above.
    auto copied = parse_line_transform_request(request);
    // The result refers to memory inside request, so request must neither be resized nor go out of
    // scope while in_place is used.
    auto in_place = parse_in_place<LineTransformRequest>(request);
    ASSERT_TRUE(copied && in_place);
    EXPECT_EQ(copied->text.view(), decoded);
    EXPECT_EQ(in_place->text.view(), decoded);
    // The mode follows the text in the request, so a correct value shows that the shortened text
    // did not disturb the reading of the bytes after it.
    EXPECT_EQ(in_place->mode, "sort_alpha");
    // Together with the next check this places the text inside the buffer. A reader that decoded
    // into memory of its own would pass the content checks above and fail here.
    EXPECT_GE(in_place->text.view().data(), request.data()); // a view into the request
    EXPECT_LT(in_place->text.view().data(), request.data() + request.size());

    run_cases({
        {"error after decoded feeds", "LockReq", "{\"text\":\"a\\nb\\nc\",\n\"password\":5}",
         "invalid type: integer `5`, expected a string at line 2 column 12"},
        {"error inside a text after feeds", "LockReq", R"({"text":"a\nb\nc\q"})",
         "invalid escape at line 1 column 18"},
        {"raw feed inside a text", "LockReq", "{\"text\":\"a\\nb\nc\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"end inside a text", "UnlockReq", R"({"text":"a\n\u00e9)",
         "EOF while parsing a string at line 1 column 18"},
        {"repeated text", "ExtractEmails", R"({"text":"a\nb","text":"c"})",
         "duplicate field `text` at line 1 column 21"},
        {"two texts decoded", "BatchReq",
         "{\"folder\":\"f\\n\",\"mode\":\"m\\n\",\n\"password\":1}",
         "invalid type: integer `1`, expected a string at line 2 column 12"},
    });
}

// A long text is decoded by pieces: the same text as one pass, and for faults at and around
// the pieces' borders (inside escapes and runs of backslashes too), the same messages.
TEST(Reader, LongTextsByPiecesAsInOnePass) {
    // One unit is 38 bytes and decodes to 21. It mixes escapes of several lengths with plain and
    // multi-byte text, so borders at powers of two do not keep falling at the same place in it.
    // The last letter is in an ordinary literal because a raw one would keep \xC3 as four
    // characters.
    const std::string unit = R"(ab\n\u00e9\ud83d\ude00\\\"x\/\t caf)"
                             "\xC3\xA9 ";
    // Must be kept in step with unit by hand: both strings grow together below, and the final
    // comparison relies on it.
    const std::string decoded_unit = "ab\n\xC3\xA9\xF0\x9F\x98\x80\\\"x/\t caf\xC3\xA9 ";
    std::string escaped, decoded;
    // Five MiB leaves text on both sides of the highest border probed, at 4 MiB. Only whole units
    // are added, so the text never ends inside an escape.
    while (escaped.size() < (std::size_t{5} << 20)) {
        escaped += unit;
        decoded += decoded_unit;
    }
    // The text comes after another member, so it does not begin at the start of the request; the
    // offsets below count from the text's first byte.
    const std::string head = R"({"mode":"dedupe","text":")";
    const std::size_t mib = std::size_t{1} << 20;
    // Between two units: a long run of backslashes across a border, and a border with no
    // escape near it.
    auto between_units = [&](std::size_t at) { return at / unit.size() * unit.size(); };
    std::string faulty = escaped;
    // The higher insertion goes first. The 600 bytes inserted next, lower down, push this plain
    // run up to start 62 bytes before the 4 MiB mark and end 38 after it. In the other order the
    // rounding would no longer match the units.
    faulty.insert(between_units(4 * mib - 650), std::string(100, 'p'));
    // The run starts 312 bytes before the 2 MiB mark and ends 288 after it. Its length must stay
    // even: 600 backslashes decode to 300, while an odd run would escape the character behind it.
    faulty.insert(between_units(2 * mib - 300), std::string(600, '\\'));
    const std::string tail = "\",\n\"query\":7}";

    // The first request has no fault put into the text; the loops add 90 more, from three borders,
    // five shifts and six insertions. Each holds over 5 MiB and all stay in memory together, so
    // another border or shift is costly.
    std::vector<std::string> requests = {head + faulty + tail};
    for (std::size_t border : {mib, 2 * mib, 4 * mib})
        for (int shift : {-6, -1, 0, 1, 5})
            for (const char* fault : {"\\q", "\x01", "\\udc00", "\\ud800x", "\"", ""}) {
                // A fresh copy for each combination, so that insertions do not add up.
                std::string text = faulty;
                // A negative shift wraps when cast and wraps back in the sum, so -6 at 1 MiB gives
                // 1048570. At the 2 MiB border parity matters: with shift 0, 312 backslashes stand
                // before the inserted \q, which is the fault. With shift -1 there are 311, the
                // last one pairs with the inserted backslash, and the 289 left over end in an
                // invalid \a.
                text.insert(border + static_cast<std::size_t>(shift), fault);
                requests.push_back(head + text + tail);
            }
    // The cut falls three bytes past the 4 MiB mark, inside the plain run, with neither closing
    // quote nor tail.
    requests.push_back(head + faulty.substr(0, 4 * mib + 3)); // the request ends inside
    // No messages are written out: the copying reader's outcome is the expected value, so this
    // proves agreement and not correctness, which the exact cases above cover. ASSERT stops at the
    // first request that differs.
    for (const std::string& request : requests)
        ASSERT_EQ(in_place<LineTransformRequest>(request),
                  outcome(parse_line_transform_request(request)));

    // Built from the text without insertions, so this one must be accepted and its content can be
    // compared.
    std::string request = head + escaped + "\"}";
    // From here to the end of the test the name in_place means this result and hides the function
    // template, so the loop above has to stay before it.
    auto in_place = parse_in_place<LineTransformRequest>(request);
    ASSERT_TRUE(in_place);
    // A mismatch reports only that the comparison was false; EXPECT_EQ would print both texts, of
    // almost three million bytes each.
    EXPECT_TRUE(in_place->text.view() == decoded);
}

// Unknown values may nest without limit; fields read stop at 127 levels.
TEST(Reader, Nesting) {
    // A reader that called itself for each level of a skipped value would need a million stack
    // frames here.
    const std::size_t deep = 1'000'000;
    std::string skipped =
        R"({"items":[],"x":)" + std::string(deep, '[') + std::string(deep, ']') + "}";
    EXPECT_EQ(readers.at("BtcMerkle")(skipped), "ok");

    // The text has no line feed, so the column of the last byte equals the size. The message
    // speaks of a list because the innermost open value is one.
    std::string unclosed = R"({"items":[],"x":)" + std::string(deep, '[');
    EXPECT_EQ(readers.at("BtcMerkle")(unclosed),
              "EOF while parsing a list at line 1 column " + std::to_string(unclosed.size()));

    // The same for objects, where each level also has a key and a colon to get past before the
    // next one opens.
    std::string objects = R"({"items":[],"x":)";
    for (int i = 0; i < 100'000; ++i)
        objects += R"({"a":)";
    // One brace for each of the 100,000 levels and a last one for the request object itself.
    objects += "1" + std::string(100'000, '}') + "}";
    EXPECT_EQ(readers.at("BtcMerkle")(objects), "ok");
}

} // namespace
} // namespace gwpp::wire
