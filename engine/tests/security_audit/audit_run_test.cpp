// The whole audit run, with a locked-file engine double so no key derivation is paid for.
#include "../support/temp_folder.hpp"
#include "../vault_keys/key_material_fixture.hpp"
#include "security_audit/audit_run.hpp"
#include "security_audit/security_audit.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace gwpp::security_audit {
namespace {

using testing::TempFolder;

// A stand-in locked file: a header, the password and the answer in clear, and Base64-like
// lines; any changed line makes it refuse to unlock.
struct FakeEngine {
    std::string lock_error; // non-empty: locking fails with it
    // Each switch from here to detects_tampering spoils one ability of the engine, so a test can
    // tie a failed check to a single cause. The defaults describe an engine that does everything
    // right.
    bool unlock_works = true;
    bool accepts_wrong_password = false;
    bool recover_works = true;
    bool accepts_false_answer = false;
    bool detects_tampering = true;
    // Total lines in the locked text, counting the password and the text line. The tampering step
    // needs at least seven, so the default of 8 can be tampered with and 6 cannot.
    int lines = 8;
    // Counts the calls to lock by name when set. It is a plain pointer, so all copies of this
    // struct add to the same map, which must outlive the engine.
    std::map<std::string, int>* calls = nullptr;

    // Fills in the four operations as closures over the settings. They share no state beyond the
    // optional call counter: all that unlock and recover know of the secret is read back from the
    // locked text.
    LockedFileEngine engine() const {
        LockedFileEngine ops;
        // The closures capture this copy rather than the object itself, so the engine stays usable
        // after a temporary such as FakeEngine{} is gone.
        FakeEngine self = *this;
        ops.lock = [self](const SecretString& text, const SecretString& password,
                          const std::string& question,
                          const SecretString& answer) -> Result<std::string> {
            if (self.calls) ++(*self.calls)["lock"];
            if (!self.lock_error.empty()) return fail(self.lock_error);
            // Pins the exact question and answer that the self test passes in. Any other wording
            // makes the lock fail, which then shows up as a failed core check.
            if (question != "Audit test question?" || answer.view() != "Mango Purple Candle")
                return fail("unexpected recovery input");
            std::string locked = std::string(password.view()) + "\n" + std::string(text.view());
            // Starts at 2 because the password and the text already take the first two lines. With
            // lines = 8 this adds AAAA2 to AAAA7.
            for (int i = 2; i < self.lines; ++i)
                locked += "\nAAAA" + std::to_string(i);
            return locked + "\n";
        };
        // Rebuilds the filler lines and compares them with the end of the text. With lines = 4 the
        // expected end is AAAA2, AAAA3 and a final newline, so a changed first letter in either
        // one is noticed.
        auto original = [self](const std::string& locked) {
            std::string expected_tail;
            for (int i = 2; i < self.lines; ++i)
                expected_tail += "\nAAAA" + std::to_string(i);
            return locked.ends_with(expected_tail + "\n");
        };
        ops.unlock = [self, original](const std::string& locked,
                                      const SecretString& password) -> Result<SecretString> {
            // The newline is part of the comparison, so a password that is merely the beginning of
            // the stored one does not match.
            bool right = locked.starts_with(std::string(password.view()) + "\n");
            if (!self.unlock_works || !(right || self.accepts_wrong_password))
                return fail("Wrong password.");
            if (self.detects_tampering && !original(locked)) return fail("Tampered.");
            // The secret is the second line. For a password "pw" and a text "hello", first is 3,
            // the next newline stands at 8, and the 5 characters between are returned. A text with
            // a newline in it would come back cut short.
            std::size_t first = locked.find('\n') + 1;
            return SecretString(
                std::string_view(locked).substr(first, locked.find('\n', first) - first));
        };
        ops.recover = [self](const std::string& locked,
                             const SecretString& answer) -> Result<SecretString> {
            if (!self.recover_works) return fail("Recovery failed.");
            // Lower case here, mixed case when locking: the self test is expected to recover with
            // a differently cased answer. The fake compares exactly, so any other spelling counts
            // as a false answer unless accepts_false_answer is set.
            if (answer.view() != "mango purple candle" && !self.accepts_false_answer)
                return fail("Wrong answer.");
            std::size_t first = locked.find('\n') + 1;
            return SecretString(
                std::string_view(locked).substr(first, locked.find('\n', first) - first));
        };
        // Has to be assigned last. The closure takes a copy of ops as it stands now, and a copy
        // made earlier would lack the unlock operation it calls.
        ops.unlock_succeeds = [ops](const std::string& text, const SecretString& password) {
            return ops.unlock(text, password).ok();
        };
        return ops;
    }
};

// Gives "id=status" for each check in report order, so one comparison covers which checks ran,
// their order and their outcome.
std::vector<std::string> statuses(const AuditReport& report) {
    std::vector<std::string> out;
    for (const AuditCheck& check : report.checks)
        out.push_back(check.id + "=" + check.status);
    return out;
}

TEST(SelfTest, WorkingEngineGivesTwoPassingChecks) {
    std::map<std::string, int> calls;
    FakeEngine fake;
    fake.calls = &calls;
    // The empty request names no folder, inline text, logs or bundle, so the report holds the two
    // self-test checks alone and the score stays at 100.
    AuditReport report = run_audit_with({}, fake.engine());
    EXPECT_EQ(statuses(report),
              (std::vector<std::string>{"crypto4-core=pass", "crypto4-recovery=pass"}));
    EXPECT_EQ(report.checks[0].name, "4D-IZER Vault Engine (4-Layer Integrity & Tamper Detection)");
    EXPECT_EQ(report.checks[0].detail, "4D-IZER proprietary 4-layer encryption verified; wrong "
                                       "password & ciphertext tampering rejected.");
    EXPECT_EQ(report.checks[1].name, "4D-IZER Secret Recovery Envelope");
    EXPECT_EQ(report.checks[1].detail,
              "4D-IZER recovery decryption verified and wrong answers rejected cleanly.");
    EXPECT_EQ(report.score, 100);
    EXPECT_EQ(report.grade, "A+");
    EXPECT_EQ(report.files_scanned, 0u);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_TRUE(report.bug_clusters.empty());
    EXPECT_GT(report.threads, 0u);
    // Locking happens once for the whole self test; the unlock, tampering and recovery checks all
    // work on that one locked text.
    EXPECT_EQ(calls["lock"], 1);
}

TEST(SelfTest, EachFailureShowsInItsCheck) {
    struct Row {
        const char* name;
        FakeEngine fake;
        // The expected failure detail of the core check, or null when that check should pass.
        const char* core;
        const char* recovery;
    };
    FakeEngine broken_unlock;
    broken_unlock.unlock_works = false;
    FakeEngine lax_password;
    lax_password.accepts_wrong_password = true;
    FakeEngine blind;
    blind.detects_tampering = false;
    FakeEngine short_file;
    // With six lines there is no tampered text to try, and the self test reports that as tampering
    // not rejected, the same result as for the blind engine.
    short_file.lines = 6;
    FakeEngine no_recovery;
    no_recovery.recover_works = false;
    FakeEngine lax_answer;
    lax_answer.accepts_false_answer = true;
    const Row rows[] = {
        {"unlock fails", broken_unlock,
         "Verification failed (unlock=false, wrong_pass_rejected=true, tamper_rejected=true).",
         "pass"},
        {"wrong password accepted", lax_password,
         "Verification failed (unlock=true, wrong_pass_rejected=false, tamper_rejected=true).",
         "pass"},
        {"tampering unnoticed", blind,
         "Verification failed (unlock=true, wrong_pass_rejected=true, tamper_rejected=false).",
         "pass"},
        {"six lines cannot be tampered", short_file,
         "Verification failed (unlock=true, wrong_pass_rejected=true, tamper_rejected=false).",
         "pass"},
        {"recovery fails", no_recovery, nullptr, "fail"},
        {"false answer accepted", lax_answer, nullptr, "fail"},
    };
    for (const Row& row : rows) {
        std::vector<AuditCheck> checks = self_test(row.fake.engine());
        ASSERT_EQ(checks.size(), 2u) << row.name;
        EXPECT_EQ(checks[0].status, row.core ? "fail" : "pass") << row.name;
        if (row.core) {
            EXPECT_EQ(checks[0].detail, row.core) << row.name;
        }
        EXPECT_EQ(checks[1].status, row.recovery) << row.name;
        // Made into a std::string so that the text is compared, not the addresses of two literals.
        if (std::string(row.recovery) == "fail") {
            EXPECT_EQ(checks[1].detail, "Recovery round-trip check failed.") << row.name;
        }
    }
}

// Without a locked text there is nothing to unlock or recover, so the recovery check is left out
// rather than reported as failed. This case keeps the id crypto4-core but has a name of its own.
TEST(SelfTest, FailedLockIsTheOnlyCheck) {
    FakeEngine fake;
    fake.lock_error = "Password must not be empty.";
    std::vector<AuditCheck> checks = self_test(fake.engine());
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].id, "crypto4-core");
    EXPECT_EQ(checks[0].name, "Vezizodozizi +4 Core Engine");
    EXPECT_EQ(checks[0].status, "fail");
    EXPECT_EQ(checks[0].detail, "Encryption failed: Password must not be empty.");
}

TEST(SelfTest, TamperChangesTheFirstCharacterOfTheThirdLineFromTheEnd) {
    // A becomes B, and any other first character, like the x in the next case, becomes A, so the
    // line always differs from before. The second case also shows CRLF turned into LF and a
    // missing final newline added.
    EXPECT_EQ(tampered("1\n2\n3\n4\nAbc\n6\n7\n"), "1\n2\n3\n4\nBbc\n6\n7\n");
    EXPECT_EQ(tampered("1\r\n2\n3\n4\nxbc\r\n6\n7"), "1\n2\n3\n4\nAbc\n6\n7\n");
    // No result when the chosen line is empty, as there is no character to change, or, in the next
    // case, when there are only six lines.
    EXPECT_EQ(tampered("1\n2\n3\n4\n\n6\n7\n"), std::nullopt);
    EXPECT_EQ(tampered("1\n2\n3\n4\n5\n6\n"), std::nullopt);
}

TEST(AuditRun, InlineDocumentFoldersLogsSortedAndScored) {
    TempFolder folder;
    folder.write("src/a.ts", "el.innerHTML = v;\neval(x)\n");
    folder.write("b.py", "x = pickle.loads(b)\n");
    AuditRequest request;
    // The trailing slash must not leak into the reported names, which stay relative to the folder,
    // as in src/a.ts.
    request.scan_dir = folder.path().string() + "/";
    request.inline_file_text = "document.write(x)";
    request.runtime_logs = {{"warn", "Toolbar", "odd"},
                            {"error", "native:save", "failed"},
                            {"error", "native:save", "failed"},
                            {"warn", "net", "Network down"}};
    AuditReport report = run_audit_with(request, FakeEngine{}.engine());
    std::vector<std::string> order;
    for (const AuditFinding& f : report.findings)
        order.push_back(f.severity + " " + f.file + ":" + std::to_string(f.line));
    // Critical findings come before high ones, then files go by name. The single line in b.py
    // yields two findings, and inline text without a name is reported as current-file.
    EXPECT_EQ(order,
              (std::vector<std::string>{"critical b.py:1", "critical b.py:1", "critical src/a.ts:2",
                                        "high current-file:1", "high src/a.ts:1"}));
    // Two files in the folder plus the inline text.
    EXPECT_EQ(report.files_scanned, 3u);
    // Four log entries make three clusters, because the two identical native:save errors are
    // merged into one with a count of 2. The network message is classed as env and comes last.
    ASSERT_EQ(report.bug_clusters.size(), 3u);
    EXPECT_EQ(report.bug_clusters[0].source, "native:save");
    EXPECT_EQ(report.bug_clusters[0].count, 2u);
    EXPECT_EQ(report.bug_clusters[1].source, "Toolbar");
    EXPECT_EQ(report.bug_clusters[2].kind, "env");
    // 100 - 3 * 18 - 2 * 10 - 5 (one high bug cluster)
    EXPECT_EQ(report.score, 21);
    EXPECT_EQ(report.grade, "F");
}

TEST(AuditRun, BlankScanFolderAndEmptyInlineText) {
    AuditRequest request;
    request.scan_dir = "   ";
    // Empty inline text still counts as a scanned file, while a folder name of spaces only is
    // treated as no folder. That gives one file in all.
    request.inline_file_text = "";
    request.inline_file_name = "notes.md";
    request.bundle_resources_dir = "/no/such/folder";
    AuditReport report = run_audit_with(request, FakeEngine{}.engine());
    EXPECT_EQ(report.files_scanned, 1u);
    EXPECT_EQ(statuses(report),
              (std::vector<std::string>{"crypto4-core=pass", "crypto4-recovery=pass",
                                        "bundle-path=warn"}));
    // The one warning, from the bundle folder that does not exist, costs 5 points.
    EXPECT_EQ(report.score, 95);
}

TEST(AuditRun, RealLockedFileEngine) {
    // Without key material the lock fails, and that is what the report says.
    ::unsetenv("GWPP_KEY_MATERIAL");
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-gwpp-audit-test", 1);
    // The audit itself still succeeds when locking fails: the failure is carried in the report as
    // a failed check, costing 25 points, not as an error result.
    Result<AuditReport> missing = run_audit({});
    ASSERT_TRUE(missing.ok());
    ASSERT_EQ(missing->checks.size(), 1u);
    EXPECT_EQ(missing->checks[0].name, "Vezizodozizi +4 Core Engine");
    EXPECT_EQ(missing->checks[0].detail.rfind("Encryption failed: ", 0), 0u);
    EXPECT_EQ(missing->score, 75);

    // The empty request with working key material: two passing checks and a perfect score.
    testing::TempFolder keys;
    // Must come after the first run, which relies on there being no key material in the
    // environment.
    testing::use_fresh_key_material(keys);
    Result<AuditReport> report = run_audit({});
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(statuses(*report),
              (std::vector<std::string>{"crypto4-core=pass", "crypto4-recovery=pass"}));
    EXPECT_EQ(report->score, 100);
    EXPECT_EQ(report->grade, "A+");
    EXPECT_EQ(report->files_scanned, 0u);
}

} // namespace
} // namespace gwpp::security_audit
