/*
 * Holds the table of audit rules and compiles it into the form the scan uses. Each row becomes two
 * expressions, one for a single line and one for a whole text, and the whole-text forms are also
 * gathered into one set that tests them all in a single pass. A pattern that does not compile ends
 * the process, whereas a set that cannot be built is merely dropped. The compiled rules keep views
 * of the table's literals, which last as long as the program.
 */
#include "security_audit/audit_rules.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gwpp::security_audit {

namespace {

constexpr const char* invalid_rule_message = "valid audit rule regex";

// The whole-text prefilter keeps every state of all 28 patterns at once.
constexpr int64_t prefilter_memory = 64 << 20;

// One row of the table, in reading order. All members but code_only are views of the same type, so
// a row with two of them swapped would still compile.
struct RuleRow {
    std::string_view category;
    // Not a unique key: the two prototype pollution rows share category, title and severity, and
    // differ only in pattern and fix.
    std::string_view title;
    std::string_view severity;
    // False on the rows that look for a private key block, a service token or a bearer token, so
    // those apply to prose files as well; true on all the others.
    bool code_only;
    // Written as raw literals, so backslashes reach RE2 unchanged and it is RE2 that reads \x22.
    // Patterns may overlap: pickle.loads( fits both deserialization rows. Bounded gaps such as
    // {0,40} limit how far apart two parts of a match may stand.
    std::string_view pattern;
    std::string_view fix;
};

// \x22 is the double quote and \x60 the backtick.
constexpr RuleRow rule_table[] = {
    {"Code Injection / XSS", "Dynamic eval() execution", "critical", true, R"(\beval\s*\()",
     "Remove eval() and use safe JSON parsing or structured dispatch."},
    {"Code Injection / XSS", "Dynamic new Function() execution", "critical", true,
     R"(\bnew\s+Function\s*\()",
     "Avoid dynamic Function constructors; replace with static functions."},
    {"DOM XSS", "Unsanitized innerHTML / outerHTML assignment", "high", true,
     R"(\.(?:innerHTML|outerHTML)\s*=)",
     "Use textContent, DOM node creation, or DOMPurify.sanitize() before assigning HTML."},
    {"DOM XSS", "document.write() usage", "high", true, R"(\bdocument\.write\s*\()",
     "Replace document.write() with safe DOM manipulation."},
    {"Command Injection", "Shell command execution (shell=True / os.system / child_process.exec)",
     "critical", true, R"((?:\bshell\s*=\s*True\b|\bos\.system\s*\(|\bchild_process\.exec\s*\())",
     "Pass argument arrays without a shell (execFile / subprocess with shell=False)."},
    {"SQL Injection", "Interpolated SQL query string", "critical", true,
     R"((?:\x60(?:SELECT|INSERT|UPDATE|DELETE)\b[^\x60]{0,120}\$\{|f['\x22](?:SELECT|INSERT|UPDATE|DELETE)\b[^'\x22]{0,120}\{))",
     "Use parameterized queries / prepared statements instead of string interpolation."},
    {"Insecure Deserialization", "Unsafe pickle.loads / yaml.load / unserialize", "critical", true,
     R"((?:\bpickle\.loads\s*\(|\byaml\.load\s*\([^)]*\)|\bunserialize\s*\())",
     "Use safe JSON or yaml.safe_load() — never deserialize untrusted binary/pickle payloads."},
    {"Prototype Pollution", "Direct __proto__ or constructor.prototype mutation", "high", true,
     R"((?:\.__proto__\b|\[['\x22]__proto__['\x22]\]|constructor\.prototype\s*=))",
     "Use Object.create(null) or Map and reject __proto__ / constructor keys."},
    {"SSRF / Open Redirect", "Unvalidated request-controlled fetch or redirect", "high", true,
     R"((?:\bfetch\s*\(\s*req\.|\baxios\.(?:get|post|request)\s*\(\s*req\.|\bres\.redirect\s*\(\s*req\.))",
     "Validate URLs against an explicit allowlist of trusted hosts and schemes."},
    {"Path Traversal", "Request-controlled filesystem read/write", "high", true,
     R"((?:\bfs\.(?:readFile|readFileSync|writeFile|writeFileSync|unlinkSync)\s*\(\s*req\.|\bopen\s*\(\s*request\.))",
     "Canonicalize paths and assert they remain strictly inside an allowed root directory."},
    {"Electron / WebView Security", "Insecure Electron or WebView privilege flag", "critical", true,
     R"((?:nodeIntegration\s*:\s*true|contextIsolation\s*:\s*false|webSecurity\s*:\s*false|allowRunningInsecureContent\s*:\s*true|isInspectable\s*=\s*true))",
     "Keep contextIsolation: true, nodeIntegration: false, webSecurity: true, and isInspectable = "
     "false."},
    {"TLS / Network Security", "Disabled TLS certificate verification", "high", true,
     R"((?:NODE_TLS_REJECT_UNAUTHORIZED\s*=\s*['\x22]?0|rejectUnauthorized\s*:\s*false|\bverify\s*=\s*False\b))",
     "Never disable TLS certificate validation in production builds."},
    {"CORS Misconfiguration", "Wildcard CORS origin (*)", "medium", true,
     R"((?:Access-Control-Allow-Origin['\x22]?\s*[:=]\s*['\x22]\*['\x22]|origin\s*:\s*['\x22]\*['\x22]))",
     "Restrict CORS origins to specific trusted domains instead of '*'."},
    {"Exposed Secret", "Raw Private Key PEM block in source", "critical", false,
     R"(-----BEGIN (?:(?:RSA|EC|OPENSSH) )?PRIVATE KEY-----)",
     "Remove raw private keys from source and store only obfuscated or encrypted vault keys."},
    // Cloud access-key id, code-hosting tokens (five token types), live payment key, cloud API key.
    {"Exposed Secret", "Hardcoded cloud or API secret token", "critical", false,
     R"(\b(?:AKIA[0-9A-Z]{16}|gh[pousr]_[A-Za-z0-9]{24,}|sk_live_[A-Za-z0-9]{16,}|AIza[0-9A-Za-z_\-]{30,})\b)",
     "Revoke and move secret credentials out of source files into an encrypted vault."},
    {"Secret Leak Bug", "Logging sensitive password/token/secret to console", "high", true,
     R"(console\.(?:log|debug|info|warn|error)\s*\([^)]*(?:password|secret|privateKey|apiKey|accessToken))",
     "Never print passwords, tokens, or private keys to console logs."},
    {"URL Injection", "Executable javascript: URI", "medium", true, R"(['\x22\x60]javascript:)",
     "Validate URLs strictly against https: / http: allowlists."},
    {"Weak Randomness", "Math.random() used near security/token context", "medium", true,
     R"((?:token|secret|key|salt|nonce|iv|password)[^\n]{0,40}Math\.random\s*\()",
     "Use CSPRNG (crypto.getRandomValues / getrandom) for any security-sensitive values."},
    {"Weak Cryptography", "Insecure ECB cipher mode", "medium", true,
     R"(\baes-(?:128|192|256)-ecb\b)",
     "Use authenticated encryption (AES-256-GCM / ChaCha20-Poly1305) instead of ECB."},
    {"Code Hygiene Bug", "Empty catch block swallowing errors silently", "low", true,
     R"(\bcatch\s*(?:\([^)]*\))?\s*\{\s*\})",
     "Handle or log caught errors explicitly instead of silently ignoring failures."},
    {"Debug Leak", "Active debugger statement in source", "low", true, R"(^\s*debugger\s*;?\s*$)",
     "Remove debugger statements before shipping release builds."},
    {"Prototype Pollution", "Direct __proto__ or constructor.prototype mutation", "high", true,
     R"((?:__proto__\s*=|constructor\.prototype\s*\[))",
     "Sanitize object keys and reject __proto__, constructor, and prototype."},
    {"SSRF Risk", "Unvalidated request parameter passed directly to outbound HTTP client", "high",
     true,
     R"(\b(?:fetch|axios\.(?:get|post|request)|http\.get|https\.get)\s*\(\s*req\.(?:query|body|params)\b)",
     "Validate and allowlist target hostnames/protocols before making outbound requests."},
    {"Path Traversal", "Request input passed directly to filesystem read/write", "high", true,
     R"(\b(?:readFileSync|readFile|writeFileSync|createReadStream)\s*\(\s*req\.(?:query|body|params)\b)",
     "Canonicalize paths and enforce startsWith(allowedBaseDir) before file access."},
    // Every JSON object header begins "eyJ" in Base64url.
    {"Exposed Secret", "Hardcoded Bearer JWT token in source", "critical", false,
     R"(\bBearer\s+eyJ[A-Za-z0-9_\-]{16,}\.[A-Za-z0-9_\-]{10,})",
     "Remove hardcoded JWT tokens and load credentials securely at runtime."},
    {"Unsafe Deserialization", "Python pickle.loads() or unsafe yaml.load()", "critical", true,
     R"(\b(?:pickle\.loads|cPickle\.loads)\s*\()",
     "Use JSON or yaml.safe_load() instead of untrusted pickle deserialization."},
    {"PHP Remote Code Execution", "Unsanitized PHP superglobal passed to shell/unserialize",
     "critical", true,
     R"(\b(?:shell_exec|system|passthru|unserialize)\s*\(\s*\$_(?:GET|POST|REQUEST|COOKIE)\b)",
     "Never pass raw HTTP input to OS commands or PHP unserialize()."},
    {"Weak Password Hashing", "MD5/SHA-1 used near password hashing context", "medium", true,
     R"((?:password|passwd)[^\n]{0,40}(?:createHash\s*\(\s*['\x22](?:md5|sha1)['\x22]|hashlib\.(?:md5|sha1)\s*\())",
     "Use a modern password KDF (Argon2id, scrypt, or PBKDF2-SHA512) instead of MD5/SHA-1."},
};

// Ends the process, so callers need no error path after it. The table is fixed at build time,
// which makes a pattern that does not compile a mistake in the program and not a condition of the
// input.
[[noreturn]] void stop_invalid_rule() {
    std::fputs(invalid_rule_message, stderr);
    std::abort();
}

} // namespace

// Builds everything anew on each call, which costs two compilations per rule and one for the set,
// so call it once per scan and share the result. The result owns its expressions through unique
// pointers and can be moved but not copied.
AuditRules audit_rules() {
    AuditRules compiled;
    compiled.rules.reserve(std::size(rule_table));
    re2::RE2::Options options;
    // RE2 would otherwise log a bad pattern itself; here the one message of stop_invalid_rule is
    // printed. The two option sets below are copies and inherit this.
    options.set_log_errors(false);
    re2::RE2::Options text_options = options;
    // Keeps \s* and negated classes from running over a line break. With "eval" at the end of one
    // line and "(" at the start of the next, a whole-text search would otherwise report a match
    // that no single line contains.
    text_options.set_never_nl(true);
    re2::RE2::Options set_options = text_options;
    // Only the set gets the larger budget of 64 MiB; the single expressions keep RE2's default.
    set_options.set_max_mem(prefilter_memory);
    // Unanchored, because a rule may match anywhere in the text and not just at its start.
    compiled.any_rule = std::make_unique<re2::RE2::Set>(set_options, re2::RE2::UNANCHORED);
    for (const RuleRow& row : rule_table) {
        // With (?m), ^ and $ match at each line's ends instead of the text's. The debugger rule
        // depends on it: in "a();\ndebugger;\nb();" the middle line is found only in this mode.
        std::string multi_line = "(?m)" + std::string(row.pattern);
        // Compiled from the bare pattern with the plain options. It is given one line at a time,
        // where the ends of the text are already the ends of the line.
        auto pattern = std::make_unique<const re2::RE2>(row.pattern, options);
        auto locator = std::make_unique<const re2::RE2>(multi_line, text_options);
        if (!pattern->ok() || !locator->ok()) stop_invalid_rule();
        // Add returns the pattern's index in the set, or -1 on failure. One Add and one push_back
        // per row keep set indexes equal to positions in rules.
        if (compiled.any_rule->Add(multi_line, nullptr) < 0) stop_invalid_rule();
        // The member order of AuditRule differs from that of RuleRow: severity comes first and fix
        // fourth. The values are positional, so a change to either struct has to be checked here,
        // as swapped views would compile without complaint.
        compiled.rules.push_back({row.severity, row.category, row.title, row.fix, row.code_only,
                                  std::move(pattern), std::move(locator)});
    }
    // Without the prefilter every text is searched rule by rule: slower, same findings.
    if (!compiled.any_rule->Compile()) compiled.any_rule.reset();
    return compiled;
}

} // namespace gwpp::security_audit
