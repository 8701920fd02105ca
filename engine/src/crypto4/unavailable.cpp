// Placeholder until the locked-file layer lands: every command refuses honestly.
#include "crypto4/crypto4.hpp"
#include "wire/not_available.hpp"

namespace gwpp::crypto4 {

// The parameters are unnamed because none is read: no input is checked before the refusal.
Result<std::string> lock(const SecretString&, const SecretString&, const ImageCards&,
                         const std::optional<RecoveryInput>&,
                         const std::optional<PersonalKeyLockInput>&) {
    return fail(std::string(command_not_available));
}

// A failure rather than an empty Unlocked, so a caller cannot take the result for an opened file.
Result<Unlocked> unlock(const SecretString&, const SecretString&,
                        const std::optional<SecretString>&) {
    return fail(std::string(command_not_available));
}

// A right answer and a wrong one get the same refusal.
Result<Unlocked> recover(const SecretString&, const SecretString&,
                         const std::optional<SecretString>&) {
    return fail(std::string(command_not_available));
}

// One failure stands for the whole batch; there is no BatchReply with an outcome for each path.
Result<BatchReply> batch(const std::string&, const std::string&, const SecretString&,
                         const std::vector<std::string>&, const std::optional<RecoveryInput>&,
                         const std::optional<ImageCardsByPath>&,
                         const std::optional<PersonalKeyLockInput>&,
                         const std::optional<SecretString>&) {
    return fail(std::string(command_not_available));
}

} // namespace gwpp::crypto4
