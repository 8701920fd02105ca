/*
 * Unlocks a file by its recovery answer: the password is first taken from the recovery envelope,
 * then goes through an ordinary unlock with the same private key.
 */
#include "crypto4/crypto4.hpp"
#include "crypto4/recovery_envelope.hpp"

namespace gwpp::crypto4 {

Result<Unlocked> recover(std::string_view text, const SecretString& answer,
                         const std::optional<SecretString>& private_key) {
    Result<SecretString> password =
        recover_password(text, answer.view(), private_key ? private_key->view() : "");
    if (!password) return password.failure();
    return unlock(text, *password, private_key);
}

} // namespace gwpp::crypto4
