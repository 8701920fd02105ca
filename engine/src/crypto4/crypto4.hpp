#pragma once
// The locked-file commands as the request frame calls them. Each returns its result or one
// sentence that the frame passes on unchanged.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "wire/replies.hpp"
#include "wire/requests.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gwpp::crypto4 {

// What unlock and recover give back; the frame adds the engine tag.
struct Unlocked {
    SecretString text;
    ImageCards image_cards;
    bool has_bundle = false;
};

// The texts are plaintext or locked text in wiping storage (the request buffer) that the
// caller keeps alive.

// The armored locked-file text.
Result<std::string> lock(std::string_view text, const SecretString& password,
                         const ImageCards& image_cards,
                         const std::optional<RecoveryInput>& recovery,
                         const std::optional<PersonalKeyLockInput>& personal_key);

Result<Unlocked> unlock(std::string_view text, const SecretString& password,
                        const std::optional<SecretString>& private_key);

Result<Unlocked> recover(std::string_view text, const SecretString& answer,
                         const std::optional<SecretString>& private_key);

// A complete reply, its engine tag already set.
Result<BatchReply> batch(const std::string& folder, const std::string& mode,
                         const SecretString& password, const std::vector<std::string>& paths,
                         const std::optional<RecoveryInput>& recovery,
                         const std::optional<ImageCardsByPath>& image_cards_by_path,
                         const std::optional<PersonalKeyLockInput>& personal_key,
                         const std::optional<SecretString>& private_key);

} // namespace gwpp::crypto4
