/*
 * Prepares an image data URL for its two ways out, the clipboard and a file. Copying decodes the
 * URL, then the image, and gathers the forms before a single write. The helpers for saving only
 * work out the panel's suggested name and filters and touch no file.
 */
#include "bridge/clipboard_images/image_transfer.hpp"

#include "base/text_trim.hpp"
#include "bridge/clipboard_images/clipboard_card.hpp"
#include "bridge/clipboard_images/image_data_url.hpp"

namespace gwpp::clipimages {

Result<Done> copyImageToClipboard(std::string_view dataUrl, platform::Clipboard& clipboard,
                                  const platform::ImageCodec& codec) {
    auto image = decodeImageDataURL(dataUrl);
    if (!image) return image.failure();
    // The clipboard's own bounds also keep a small file that unpacks to a huge bitmap out.
    const auto bitmap = codec.decode(image->bytes, {max_clipboard_side, max_clipboard_pixels});
    if (!bitmap) return fail(unreadable_for_clipboard_message);
    std::vector<platform::ClipboardData> forms;
    auto png = image->mimeType == "image/png" ? std::optional(image->bytes)
                                              : bitmap->encode(platform::ImageFormat::png);
    if (png) forms.push_back({"image/png", std::move(*png)});
    // One form is enough: an encoding that fails only leaves its form out.
    if (auto tiff = bitmap->encode(platform::ImageFormat::tiff))
        forms.push_back({"image/tiff", std::move(*tiff)});
    if (forms.empty() || !clipboard.write(std::move(forms))) return fail(copy_failed_message);
    return Done{};
}

std::string imageSaveName(const std::optional<std::string>& name, const std::string& extension) {
    // A missing name and one of nothing but white space both end up as the default.
    std::string chosen(name ? base::trimWhitespaceAndNewlines(*name) : std::string_view());
    if (chosen.empty()) chosen = default_image_name;
    const std::string suffix = "." + extension;
    // The comparison minds case and looks only for the wanted extension: "holiday.JPG" with "jpg"
    // becomes "holiday.JPG.jpg", and "diagram.png" with "gif" becomes "diagram.png.gif".
    if (!chosen.ends_with(suffix)) chosen += suffix;
    return chosen;
}

std::vector<platform::FileFilter> imageSaveFilters(const std::string& extension) {
    platform::FileFilter jpeg{"JPEG image", {"image/jpeg"}, {"*.jpg", "*.jpeg"}};
    platform::FileFilter png{"PNG image", {"image/png"}, {"*.png"}};
    if (extension == "jpg") return {jpeg, png};
    return {png, jpeg};
}

} // namespace gwpp::clipimages
