// The self-test's view of the real locked-file engine: no image cards, no personal vault key.
#include "crypto4/crypto4.hpp"
#include "crypto4/unlock_succeeds.hpp"
#include "security_audit/self_test.hpp"

namespace gwpp::security_audit {

namespace {

// A failure is passed on unchanged; on success just the text is moved out and the rest of the
// unlocked value is dropped.
Result<SecretString> text_of(Result<crypto4::Unlocked> unlocked) {
    if (!unlocked) return unlocked.failure();
    return std::move(unlocked->text);
}

} // namespace

// The four functions capture nothing, so the engine can be copied and kept freely.
LockedFileEngine built_in_locked_file_engine() {
    LockedFileEngine engine;
    // The question and answer go in as recovery input, which is what recover below relies on to
    // open the same locked text without the password.
    engine.lock = [](const SecretString& text, const SecretString& password,
                     const std::string& question, const SecretString& answer) {
        return crypto4::lock(text, password, ImageCards{}, RecoveryInput{question, answer},
                             std::nullopt);
    };
    engine.unlock = [](const std::string& locked, const SecretString& password) {
        return text_of(crypto4::unlock(SecretString(locked), password, std::nullopt));
    };
    engine.recover = [](const std::string& locked, const SecretString& answer) {
        return text_of(crypto4::recover(SecretString(locked), answer, std::nullopt));
    };
    // Reduces the outcome to yes or no; the reason for a failure is not kept.
    engine.unlock_succeeds = [](const std::string& text, const SecretString& password) {
        return crypto4::unlock_succeeds(SecretString(text), password).ok();
    };
    return engine;
}

} // namespace gwpp::security_audit
