#pragma once
// The plaintext bundle of a locked file with image cards: {"v":1,"text":...,"imageCards":[...]}.

#include "common/result.hpp"
#include "common/secret.hpp"
#include "wire/requests.hpp"

#include <string_view>

namespace gwpp::wire {

// Decrypted bytes in, the bundle or the reader's rendered error out (bytes that are not
// UTF-8 are refused first). Object form, or an array of text and cards.
Result<DecryptedBundleJson> parse_decrypted_bundle(std::string_view bytes);

// The compact bundle text, cards written as the replies write them.
SecretString write_decrypted_bundle(std::string_view text, const ImageCards& cards);

} // namespace gwpp::wire
