/*
 * Converts between the bundle's JSON text and its parsed form. Reading checks the UTF-8 before the
 * parser runs and turns a thrown ReadError into a failed Result, with the position worked out on
 * the same bytes; writing sends the members through JsonOut in a fixed order, the version first.
 */
#include "wire/bundle.hpp"

#include "wire/json_out.hpp"
#include "wire/reply_writer.hpp"
#include "wire/request_tables.hpp"
#include "wire/unicode.hpp"

namespace gwpp::wire {

static constexpr std::string_view bundle_not_utf8 = "stream did not contain valid UTF-8";
static constexpr std::uint64_t bundle_version = 1;

Result<DecryptedBundleJson> parse_decrypted_bundle(std::string_view bytes) {
    if (!valid_utf8(bytes)) return fail(std::string(bundle_not_utf8));
    try {
        return read_whole<DecryptedBundleJson>(bytes);
    } catch (const ReadError& error) {
        return fail(render_read_error(bytes, error));
    }
}

SecretString write_decrypted_bundle(std::string_view text, const ImageCards& cards) {
    JsonOut out;
    out.begin_object();
    out.key("v");
    out.uint64(bundle_version);
    out.key("text");
    out.string(text);
    out.key("imageCards");
    out.begin_array();
    for (const auto& card : cards)
        write_image_card(out, card);
    out.end_array();
    out.end_object();
    return out.take();
}

} // namespace gwpp::wire
