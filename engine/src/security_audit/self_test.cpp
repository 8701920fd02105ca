/*
 * Proves a locked-file engine by using it: self_test locks a fixed text, then opens it with right
 * and wrong passwords and answers and with a changed copy. The outcome is two checks, one for the
 * core and one for recovery, or a single failed check when locking itself fails. The engine is
 * passed in, so the same test can run against any set of its functions.
 */
#include "security_audit/self_test.hpp"

#include <string_view>

namespace gwpp::security_audit {

namespace {

// Holds a character outside ASCII, so the round trip also covers multi-byte text.
constexpr std::string_view probe_text = "Glyphwick++ Vantor Audit Probe 🔒 2026";
constexpr std::string_view probe_password = "Check$Trial?5310";
constexpr std::string_view wrong_password = "BadGuessValue?";
constexpr std::string_view recovery_question = "Audit test question?";
constexpr std::string_view recovery_answer = "Mango Purple Candle";
// The recovery answer in lower case. Recovery is tried with this form, so the check passes only if
// the engine disregards the case of an answer.
constexpr std::string_view normalised_answer = "mango purple candle";
constexpr std::string_view false_answer = "false remark";

constexpr std::size_t min_tamper_lines = 7;
// Counted from the end: of 7 lines, the one at index 4 is changed.
constexpr std::size_t tamper_line_from_end = 3;

constexpr std::string_view core_id = "crypto4-core";
constexpr std::string_view core_name =
    "4D-IZER Vault Engine (4-Layer Integrity & Tamper Detection)";
constexpr std::string_view core_lock_failed_name = "Vezizodozizi +4 Core Engine";
constexpr std::string_view core_pass =
    "4D-IZER proprietary 4-layer encryption verified; wrong password & ciphertext tampering "
    "rejected.";
constexpr std::string_view lock_failed_prefix = "Encryption failed: ";

constexpr std::string_view recovery_id = "crypto4-recovery";
constexpr std::string_view recovery_name = "4D-IZER Secret Recovery Envelope";
constexpr std::string_view recovery_pass =
    "4D-IZER recovery decryption verified and wrong answers rejected cleanly.";
constexpr std::string_view recovery_fail = "Recovery round-trip check failed.";

std::string word(bool value) {
    return value ? "true" : "false";
}

AuditCheck lock_failed(std::string_view error) {
    return {std::string(core_id), std::string(core_lock_failed_name), "fail",
            std::string(lock_failed_prefix) + std::string(error)};
}

// A failed unlock and a successful one with different text both count as false.
bool gives_probe(const Result<SecretString>& plaintext) {
    return plaintext.ok() && plaintext.value().view() == probe_text;
}

} // namespace

// Gives a copy of the locked text with one character changed, or none when it has too few lines or
// the chosen line is empty.
std::optional<std::string> tampered(const std::string& locked) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < locked.size()) {
        std::size_t end = locked.find('\n', start);
        // Computed before `end` is replaced, as it has to tell a line break from the end of the
        // text; on the last line it equals the size and ends the loop.
        std::size_t next = end == std::string::npos ? locked.size() : end + 1;
        if (end == std::string::npos) end = locked.size();
        std::string line = locked.substr(start, end - start);
        if (end < locked.size() && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = next;
    }
    if (lines.size() < min_tamper_lines) return std::nullopt;
    std::string& target = lines[lines.size() - tamper_line_from_end];
    if (target.empty()) return std::nullopt;
    // The line is Base64 text: its first character is one byte.
    target[0] = target[0] == 'A' ? 'B' : 'A';
    // Lines are joined with "\n" whatever ended them before, and the last one gets a line end too.
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
        joined += '\n';
    }
    return joined;
}

std::vector<AuditCheck> self_test(const LockedFileEngine& engine) {
    SecretString text(probe_text);
    SecretString password(probe_password);
    Result<std::string> locked =
        engine.lock(text, password, std::string(recovery_question), SecretString(recovery_answer));
    // Without a locked text nothing else can be tried, so the recovery check is absent in this
    // case.
    if (!locked) return {lock_failed(locked.error())};

    bool round_trip = gives_probe(engine.unlock(*locked, password));
    // Any failure counts as a rejection; the round trip above shows that the same text does open
    // with the right password.
    bool wrong_rejected = !engine.unlock(*locked, SecretString(wrong_password)).ok();
    bool recovered = gives_probe(engine.recover(*locked, SecretString(normalised_answer)));
    bool false_rejected = !engine.recover(*locked, SecretString(false_answer)).ok();
    std::optional<std::string> changed = tampered(*locked);
    // When no changed copy could be made this is false, so a locked text of unexpected shape fails
    // the core check instead of passing untested.
    bool tamper_rejected = changed && !engine.unlock_succeeds(*changed, password);

    std::vector<AuditCheck> checks;
    bool core_ok = round_trip && wrong_rejected && tamper_rejected;
    // A failure lists all three partial results, for example "unlock=true,
    // wrong_pass_rejected=true, tamper_rejected=false", to show which part broke.
    checks.push_back({std::string(core_id), std::string(core_name), core_ok ? "pass" : "fail",
                      core_ok ? std::string(core_pass)
                              : "Verification failed (unlock=" + word(round_trip) +
                                    ", wrong_pass_rejected=" + word(wrong_rejected) +
                                    ", tamper_rejected=" + word(tamper_rejected) + ")."});
    // Judged apart from the core, so a fault in recovery alone leaves the core check at "pass".
    bool recovery_ok = recovered && false_rejected;
    checks.push_back({std::string(recovery_id), std::string(recovery_name),
                      recovery_ok ? "pass" : "fail",
                      std::string(recovery_ok ? recovery_pass : recovery_fail)});
    return checks;
}

} // namespace gwpp::security_audit
