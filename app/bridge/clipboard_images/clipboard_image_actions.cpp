/*
 * Answers the page's requests to read the clipboard, copy an image and save an image. Each handler
 * sends one reply on whichever path it takes and returns true even when that reply is an error.
 * The decoding, encoding and naming are left to clipimages; the handlers pick the request fields,
 * call the platform's clipboard or save panel, and turn results into JSON.
 */
#include "bridge/clipboard_images/clipboard_image_actions.hpp"

#include "base/atomic_file_writer.hpp"
#include "base/page_path.hpp"
#include "bridge/clipboard_images/clipboard_card.hpp"
#include "bridge/clipboard_images/image_data_url.hpp"
#include "bridge/clipboard_images/image_transfer.hpp"
#include "shell/app.hpp"

namespace gwpp {

namespace {

constexpr const char* missing_copy_data_message = "Missing image data to copy.";
constexpr const char* missing_save_data_message = "Missing image data to save.";
constexpr const char* save_image_title = "Save Image";

// Points into the request, so the result is good only while that JSON lives unchanged. Null covers
// both a missing key and a value of another type.
const std::string* stringField(const nlohmann::json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

} // namespace

// Text first; only a clipboard without text is asked for an image.
bool serveClipboardRead(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    auto& clipboard = app.application.clipboard();
    const auto text = clipboard.text();
    if (text && !text->empty()) {
        reply.value({{"text", *text}});
        return true;
    }
    // Reached with no text or with empty text. The two differ again when there is no image: empty
    // text is answered as an empty string, no text as an empty object.
    const auto card = clipimages::cardFromClipboardImage(clipboard, app.application.imageCodec());
    if (!card)
        reply.error(card.error());
    else if (card.value())
        reply.value({{"image", *card.value()}});
    else if (text)
        reply.value({{"text", ""}});
    else
        reply.value(nlohmann::json::object());
    return true;
}

bool serveClipboardWriteImage(App& app, EditorContext&, const nlohmann::json& request,
                              const PageReply& reply) {
    const std::string* dataUrl = stringField(request, "dataUrl");
    if (!dataUrl) {
        reply.error(missing_copy_data_message);
        return true;
    }
    const auto copied = clipimages::copyImageToClipboard(*dataUrl, app.application.clipboard(),
                                                         app.application.imageCodec());
    if (!copied)
        reply.error(copied.error());
    else
        reply.value(true);
    return true;
}

bool serveSaveImageFile(App& app, EditorContext&, const nlohmann::json& request,
                        const PageReply& reply) {
    const std::string* dataUrl = stringField(request, "dataUrl");
    if (!dataUrl) {
        reply.error(missing_save_data_message);
        return true;
    }
    // Decoded before the panel opens, so bad data is reported without first asking the user for a
    // place.
    const auto image = clipimages::decodeImageDataURL(*dataUrl);
    if (!image) {
        reply.error(image.error());
        return true;
    }
    std::optional<std::string> name;
    if (const std::string* given = stringField(request, "name")) name = *given;
    platform::SavePanelOptions panel;
    panel.suggestedName = clipimages::imageSaveName(name, image->extension);
    panel.title = save_image_title;
    panel.filters = clipimages::imageSaveFilters(image->extension);
    const auto chosen = app.application.panels().runSave(panel);
    // No path and an empty path both count as a cancelled panel, which is a normal answer and not
    // an error.
    if (!chosen || chosen->empty()) {
        reply.value({{"saved", false}});
        return true;
    }
    // The decoded bytes are written as they are, with no pass through the image codec.
    const auto written = base::writeFileAtomically(*chosen, image->bytes);
    if (!written) {
        reply.error(written.error());
        return true;
    }
    reply.value({{"saved", true}, {"path", base::pathForPage(*chosen)}});
    return true;
}

} // namespace gwpp
