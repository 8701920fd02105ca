// The rule table and the line scan: one positive line per rule, the skipped lines, the
// false-positive filters, snippets and the order of findings.
#include "security_audit/audit_rules.hpp"
#include "security_audit/text_scan.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gwpp::security_audit {
namespace {

const AuditRules& rules() {
    // Built on the first call and kept for the whole run, so the tests share one set of compiled
    // patterns instead of compiling them again for each scanned line.
    static const AuditRules compiled = audit_rules();
    return compiled;
}

// Rule numbers (1-based, table order) of the findings, told apart by their fix texts.
std::set<int> rules_hit(const std::vector<AuditFinding>& findings) {
    // A finding carries no rule number, so it is looked up by fix and title together. The title
    // alone is not enough: rules 8 and 22 share theirs. Being a set, the answer hides repeated
    // hits, which is why some tests also compare the number of findings.
    std::set<int> hit;
    for (const AuditFinding& finding : findings) {
        for (std::size_t i = 0; i < rules().rules.size(); ++i)
            if (rules().rules[i].fix == finding.fix && rules().rules[i].title == finding.rule)
                hit.insert(static_cast<int>(i) + 1);
    }
    return hit;
}

// Secret-looking samples are assembled from pieces so no file of ours holds a whole one.
const std::string pem_begin = std::string("-----BEGIN ") + "PRIVATE KEY-----";
const std::string rsa_pem_begin = std::string("-----BEGIN RSA ") + "PRIVATE KEY-----";

// One line to scan and the exact set of rule numbers it must hit; an empty set means the line must
// stay silent.
struct RuleLine {
    const char* name;
    std::string line;
    std::set<int> rules;
};

// The numbers are positions in the rule table counted from 1, so inserting or moving a rule there
// shifts the expectations here. The key headers used in some rows must stay defined above this
// array, because objects of one source file are initialised in the order of their definitions.
// Near misses sit just outside a pattern: the access key that must be found has 16 letters after
// its prefix, the silent one 15.
const RuleLine rule_lines[] = {
    {"eval", "const v = eval(input);", {1}},
    {"new Function", "const f = new Function(\"a\", body);", {2}},
    {"innerHTML assignment", "el.innerHTML = html;", {3}},
    {"outerHTML assignment", "el.outerHTML=html;", {3}},
    {"document.write", "document.write(markup);", {4}},
    {"shell=True", "subprocess.run(cmd, shell=True)", {5}},
    {"os.system", "os.system(command)", {5}},
    {"child_process.exec", "child_process.exec(line, done);", {5}},
    {"template SQL", "const q = `SELECT * FROM users WHERE id = ${id}`;", {6}},
    {"f-string SQL", "q = f\"DELETE FROM t WHERE id = {uid}\"", {6}},
    {"yaml.load", "data = yaml.load(stream)", {7}},
    {"unserialize", "$obj = unserialize($blob);", {7}},
    {"__proto__ member", "obj.__proto__.polluted = 1;", {8}},
    {"__proto__ index", "target[\"__proto__\"] ", {8}},
    {"fetch of request", "fetch(req.url)", {9}},
    {"redirect to request", "res.redirect(req.headers.next)", {9}},
    {"fs read of request", "fs.readFileSync(req.path)", {10}},
    {"python open of request", "open(request.args['f'])", {10}},
    {"nodeIntegration", "webPreferences: { nodeIntegration: true }", {11}},
    {"isInspectable", "webView.isInspectable = true", {11}},
    {"rejectUnauthorized", "new https.Agent({ rejectUnauthorized: false });", {12}},
    {"verify=False", "requests.get(url, verify=False)", {12}},
    {"NODE_TLS_REJECT_UNAUTHORIZED", "process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';", {12}},
    {"CORS header", "headers: { \"Access-Control-Allow-Origin\": \"*\" }", {13}},
    {"CORS origin option", "cors({ origin: '*' })", {13}},
    {"PEM generic", "const k = \"" + pem_begin + "\";", {14}},
    {"PEM RSA", rsa_pem_begin, {14}},
    {"PEM OPENSSH", std::string("x = '-----BEGIN OPENSSH ") + "PRIVATE KEY-----'", {14}},
    {"cloud access key", std::string("const id = \"AKIA") + "ABCDEFGHIJKLMNOP\";", {15}},
    {"code-hosting token", std::string("auth(\"ghp_") + "abcdefghijklmnopqrstuvwx12\")", {15}},
    {"payment live key", std::string("stripe('sk_live_") + "abcdefghijklmnop')", {15}},
    {"cloud API key", std::string("apiKey = \"AIza") + "SyA-abcdefghijklmnopqrstuvwxyz12\"", {15}},
    {"console password", "console.log(\"user password\", pw);", {16}},
    {"javascript: URI", "<a href=\"javascript:void(0)\">", {17}},
    {"Math.random token", "const token = Math.random().toString(36);", {18}},
    {"ECB mode", "crypto.createCipheriv(\"aes-256-ecb\", k, null)", {19}},
    {"empty catch", "try { run(); } catch (e) {}", {20}},
    {"empty catch without binding", "try { run(); } catch {}", {20}},
    {"debugger", "    debugger;", {21}},
    {"__proto__ assignment", "o[k] = 1; __proto__ = evil", {22}},
    {"constructor.prototype index", "x = constructor.prototype[name]", {22}},
    {"http.get of request", "http.get(req.query.target)", {23}},
    {"createReadStream of request", "createReadStream(req.params.file)", {24}},
    {"Bearer JWT", std::string("h = \"Bearer eyJ") + "hbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0\"", {25}},
    {"cPickle.loads", "obj = cPickle.loads(blob)", {26}},
    {"PHP shell_exec", "echo shell_exec($_GET['cmd']);", {27}},
    {"md5 password", "password_hash = hashlib.md5(raw).hexdigest()", {28}},
    {"createHash sha1 passwd", "const passwd_digest = createHash('sha1').update(p)", {28}},
    // Near misses that must stay silent.
    {"evaluate is not eval", "evaluate(x)", {}},
    {"short access key", std::string("\"AKIA") + "ABCDEFGHIJKLMNO\"", {}},
    {"DSA key is not listed", std::string("-----BEGIN DSA ") + "PRIVATE KEY-----", {}},
    {"safe_load", "yaml.safe_load(stream)", {}},
    {"random far from secret",
     "const key = 1; // .................................... Math.random()",
     {}},
    {"upper-case ECB", "AES-256-ECB", {}},
};

TEST(AuditRules, TableHasTwentyEightRulesWithTheirSeveritiesAndProseRules) {
    const auto& table = rules().rules;
    ASSERT_EQ(table.size(), 28u);
    // The four counts below add up to 28, the size of the table, so a rule with a misspelt or a
    // new severity would make one of them fall short.
    std::map<std::string_view, int> by_severity;
    std::set<int> prose;
    for (std::size_t i = 0; i < table.size(); ++i) {
        ++by_severity[table[i].severity];
        // Rules that are not code_only are the ones that also run on prose files; they are
        // collected by their numbers counted from 1.
        if (!table[i].code_only) prose.insert(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(by_severity["critical"], 11);
    EXPECT_EQ(by_severity["high"], 10);
    EXPECT_EQ(by_severity["medium"], 5);
    EXPECT_EQ(by_severity["low"], 2);
    EXPECT_EQ(prose, (std::set<int>{14, 15, 25}));
    // Index 17 is rule 18, the Math.random one. Its text is pinned because fix texts are also what
    // rules_hit tells rules apart by.
    EXPECT_EQ(table[17].fix,
              "Use CSPRNG (crypto.getRandomValues / getrandom) for any security-sensitive values.");
}

TEST(AuditRules, EachRuleFindsItsLine) {
    for (const RuleLine& row : rule_lines) {
        // The .ts name matters: in a prose file the code-only rules would not run. Comparing whole
        // sets also proves that no other rule fires on the line.
        std::vector<AuditFinding> found = scan_text("sample.ts", row.line, rules());
        EXPECT_EQ(rules_hit(found), row.rules) << row.name << ": " << row.line;
    }
}

TEST(AuditRules, OwnSourceFileExists) {
    // The name the scan never reports must be the file that really holds the table.
    std::string path = std::string(GWPP_SOURCE_DIR) + "/engine/src/security_audit/" +
                       std::string(own_source_file_name);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

TEST(ScanText, AFindingCarriesTheRuleFileLineSnippetAndFix) {
    std::vector<AuditFinding> found = scan_text("src/app.ts", "eval(x)\n", rules());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].severity, "critical");
    EXPECT_EQ(found[0].category, "Code Injection / XSS");
    EXPECT_EQ(found[0].rule, "Dynamic eval() execution");
    EXPECT_EQ(found[0].file, "src/app.ts");
    EXPECT_EQ(found[0].line, 1u);
    EXPECT_EQ(found[0].snippet, "eval(x)");
    EXPECT_EQ(found[0].fix, "Remove eval() and use safe JSON parsing or structured dispatch.");
}

TEST(ScanText, ProseFilesGetOnlyTheSecretRules) {
    // One line for a code-only rule and one for a secret rule, so the same text shows both
    // outcomes: {14} as prose, {1, 14} as code.
    std::string text = "eval(x)\n" + pem_begin + "\n";
    EXPECT_EQ(rules_hit(scan_text("notes.md", text, rules())), (std::set<int>{14}));
    EXPECT_EQ(rules_hit(scan_text("notes.txt", text, rules())), (std::set<int>{14}));
    // Compared exactly: upper-case extensions are not prose.
    EXPECT_EQ(rules_hit(scan_text("NOTES.MD", text, rules())), (std::set<int>{1, 14}));
}

TEST(ScanText, CommentAndBlankLinesAreSkippedButCounted) {
    std::string text = "// eval(a)\n# eval(b)\n * " + pem_begin + "\n\n   \n\t  eval(c)\r\n/\n";
    std::vector<AuditFinding> found = scan_text("a.ts", text, rules());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 6u);
    EXPECT_EQ(found[0].snippet, "eval(c)");
    EXPECT_TRUE(scan_text("a.ts", "", rules()).empty());
    EXPECT_TRUE(scan_text("a.ts", "\n\n", rules()).empty());
}

TEST(ScanText, LineEndsAndLeadingIndentation) {
    // The CR before an LF is dropped.
    EXPECT_EQ(scan_text("a.ts", "  debugger;\r\n", rules()).size(), 1u);
    // The last line is scanned even when no line break closes it.
    EXPECT_EQ(scan_text("a.ts", "  debugger;", rules()).size(), 1u);
    EXPECT_EQ(scan_text("a.ts", "x\ndebugger;\n", rules())[0].line, 2u);
}

TEST(ScanText, SnippetIsTheTrimmedLineCutTo120Characters) {
    // The leading U+3000 is a space outside ASCII, so trimming has to know Unicode white space.
    // Each "é" takes two bytes in UTF-8, which makes a cut by bytes differ from a cut by
    // characters.
    std::string long_line = "\u3000  eval(x); " + std::string(10, 'a');
    for (int i = 0; i < 130; ++i)
        long_line += "é";
    std::vector<AuditFinding> found = scan_text("a.ts", long_line, rules());
    ASSERT_EQ(found.size(), 1u);
    std::string expected = "eval(x); " + std::string(10, 'a');
    // "eval(x); " is 9 characters and the run of "a" 10, so 19 of the 120 are used and 101 times
    // "é" remain. Counting bytes would stop in the middle of an "é" after 50 of them.
    for (int i = 0; i < 120 - 19; ++i)
        expected += "é";
    EXPECT_EQ(found[0].snippet, expected);
}

TEST(ScanText, FalsePositiveFiltersByCategory) {
    struct Row {
        const char* line;
        std::set<int> rules;
    };
    // Pairs of rows show how narrow each filter is. Clearing innerHTML with an empty string is
    // silent, assigning a value is not; SafeLoader silences rule 7, FullLoader does not. With "#
    // SafeLoader" behind pickle.loads, rule 7 goes quiet while rule 26 still reports.
    const Row rows[] = {
        {"el.innerHTML = DOMPurify.sanitize(html);", {}},
        {"el.innerHTML = '';", {}},
        {"el.innerHTML='';", {}},
        {"el.innerHTML = \"\";", {}},
        {"el.innerHTML = sanitize(html);", {}},
        {"el.innerHTML = value;", {3}},
        {"try { a(); } catch (e) {} /* ignored */", {}},
        {"p.then(() => {}).catch(e) {}", {}},
        {"data = yaml.load(s, Loader=yaml.SafeLoader)", {}},
        {"data = yaml.load(s, Loader=yaml.FullLoader)", {7}},
        // Rule 26 is another category and has no filter.
        {"x = pickle.loads(b)  # SafeLoader", {26}},
        {"x = pickle.loads(b)", {7, 26}},
        // Same category and title, two rules, two findings.
        {"a.__proto__ = b", {8, 22}},
    };
    for (const Row& row : rows) {
        std::vector<AuditFinding> found = scan_text("a.py", row.line, rules());
        EXPECT_EQ(rules_hit(found), row.rules) << row.line;
        // rules_hit folds repeats together, so the count is what catches a rule that reports the
        // same line twice.
        EXPECT_EQ(found.size(), row.rules.size()) << row.line;
    }
}

TEST(ScanText, FilesThatNeverReport) {
    // The names are given with and without folders, so the match must rest on the last part of the
    // path. The text would otherwise hit rules 1 and 14.
    for (const char* name : {"secrets-mask.ts", "src/lib/secrets-mask.ts", "audit_rules.cpp",
                             "engine/src/security_audit/audit_rules.cpp"})
        EXPECT_TRUE(scan_text(name, "eval(x)\n" + pem_begin, rules()).empty()) << name;
}

TEST(ScanText, FindingsOfALineComeInRuleOrder) {
    // Rules 7 and 26 both match this line; their categories are compared in sequence because a set
    // of rule numbers would lose the order.
    std::vector<AuditFinding> found = scan_text("a.py", "x = pickle.loads(b)", rules());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].category, "Insecure Deserialization");
    EXPECT_EQ(found[1].category, "Unsafe Deserialization");
}

// The scan finds lines through whole-text searches; it must agree with testing every line.
std::vector<std::pair<std::uint64_t, int>> line_by_line(std::string_view text) {
    // The plain reference for the comparison below: each line is cut out by hand and tried against
    // each pattern, giving pairs of line number and rule number in line order, then rule order.
    std::vector<std::pair<std::uint64_t, int>> hits;
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further line break find answers npos, and min turns that into the end of the
        // text.
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        // A CR goes only when an LF follows it; on an unfinished last line it stays part of the
        // line.
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        // After the last line this lies beyond the text and ends the loop. A text that ends in a
        // line break therefore gets no extra empty line.
        start = end + 1;
        ++number;
        // The raw patterns are applied, without skipped comments, prose rules or false-positive
        // filters. The two lists can agree only while the sample text holds no match that the scan
        // would drop for one of those reasons.
        for (std::size_t i = 0; i < rules().rules.size(); ++i)
            if (re2::RE2::PartialMatch(line, *rules().rules[i].pattern))
                hits.push_back({number, static_cast<int>(i) + 1});
    }
    return hits;
}

TEST(ScanText, AgreesWithTestingEveryLine) {
    std::string text;
    // Taken in turn, these vary the number of blank lines and mix LF with CRLF, so an error in
    // counting lines would show in all later pairs.
    const char* separators[] = {"\n", "\r\n", "\n\n", "\r\n\r\n  \n", "\n\t"};
    int k = 0;
    for (const RuleLine& row : rule_lines) {
        text += row.line;
        text += separators[k++ % 5];
        text += "\n   \n"; // blank lines that "^\\s*" could run across
    }
    text += "  debugger;"; // a last line without a break
    std::vector<std::pair<std::uint64_t, int>> got;
    // Findings are looked up one at a time to keep their order and their repeats, which a single
    // set over all of them would lose.
    for (const AuditFinding& finding : scan_text("all.ts", text, rules()))
        for (int rule : rules_hit({finding}))
            got.push_back({finding.line, rule});
    std::vector<std::pair<std::uint64_t, int>> expected = line_by_line(text);
    EXPECT_EQ(got, expected);
    // Two empty lists would be equal too; this makes sure the samples really produced matches.
    EXPECT_GT(expected.size(), 40u);
}

TEST(FindingLess, SeverityThenFileBytesThenLine) {
    auto finding = [](std::string severity, std::string file, std::uint64_t line) {
        AuditFinding f;
        f.severity = std::move(severity);
        f.file = std::move(file);
        f.line = line;
        return f;
    };
    // Each neighbouring pair in the result tests one key. "high a 7" before "high ab 5" puts the
    // file ahead of the line, and 2 before 9 orders the lines within one file. The name starting
    // with byte 0xC3 comes after "b", so bytes compare as unsigned.
    std::vector<AuditFinding> findings = {
        finding("unknown", "a", 1),     finding("low", "a", 1),      finding("medium", "b", 1),
        finding("high", "b", 9),        finding("high", "b", 2),     finding("high", "ab", 5),
        finding("high", "\xc3\xa9", 1), finding("critical", "z", 1), finding("high", "a", 7),
    };
    // "unknown" and "low" rank alike here, with the same file and line. The stable sort keeps
    // their input order, which is why "unknown" stays in front; std::sort would not promise that.
    std::stable_sort(findings.begin(), findings.end(), finding_less);
    std::vector<std::string> order;
    for (const AuditFinding& f : findings)
        order.push_back(f.severity + " " + f.file + " " + std::to_string(f.line));
    EXPECT_EQ(order, (std::vector<std::string>{"critical z 1", "high a 7", "high ab 5", "high b 2",
                                               "high b 9", "high \xc3\xa9 1", "medium b 1",
                                               "unknown a 1", "low a 1"}));
}

} // namespace
} // namespace gwpp::security_audit
