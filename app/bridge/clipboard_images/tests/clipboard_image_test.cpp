/*
 * Checks how images become cards, how data URLs are read, and how images are copied and saved,
 * first through the clipimages functions and then through requests posted to an editor's page.
 * Pictures are generated and go through the real pixbuf codec, while the clipboard and the save
 * panel are test doubles that a test fills beforehand and inspects afterwards. A logging wrapper
 * around the codec lets a test compare the order of encodings and not just the final card.
 */
#include "app_fixture.hpp"
#include "base/base64_decode.hpp"
#include "bridge/clipboard_images/clipboard_card.hpp"
#include "bridge/clipboard_images/image_data_url.hpp"
#include "bridge/clipboard_images/image_transfer.hpp"
#include "bridge/data_url.hpp"
#include "bridge/image_cards/card_source.hpp"
#include "platform/gtk/pixbuf_codec.hpp"
#include "test_images.hpp"

#include <filesystem>
#include <fstream>

namespace gwpp::testing {
namespace {

using nlohmann::json;
using platform::ImageFormat;

// The real codec, with a log of every encoding asked of the bitmaps it makes.
struct Attempt {
    ImageFormat format;
    // The longer side of the bitmap being encoded, not the limit it was shrunk to: a 300 by 200
    // picture logs 300.
    unsigned longestSide;
    // Lets EXPECT_EQ compare whole logs, order included.
    bool operator==(const Attempt&) const = default;
};

// Forwards to the wrapped bitmap and logs its encode calls. The log is held by reference and
// belongs to the codec, so the codec must outlive its bitmaps.
class LoggingBitmap final : public platform::Bitmap {
public:
    LoggingBitmap(std::unique_ptr<platform::Bitmap> inner, std::vector<Attempt>& log)
        : inner_(std::move(inner)), log_(log) {}
    unsigned width() const override { return inner_->width(); }
    unsigned height() const override { return inner_->height(); }
    bool hasAlpha() const override { return inner_->hasAlpha(); }
    std::unique_ptr<platform::Bitmap> shrunkTo(unsigned side) const override {
        auto shrunk = inner_->shrunkTo(side);
        if (!shrunk) return nullptr;
        // The smaller copy is wrapped too and shares the log; otherwise the encodings of shrunk
        // bitmaps would go unseen.
        return std::make_unique<LoggingBitmap>(std::move(shrunk), log_);
    }
    std::optional<std::string> encode(ImageFormat format) const override {
        // Logged before the encoding runs, so an attempt that fails or comes out too long is in
        // the log as well.
        log_.push_back({format, std::max(width(), height())});
        return inner_->encode(format);
    }

private:
    std::unique_ptr<platform::Bitmap> inner_;
    std::vector<Attempt>& log_;
};

class LoggingCodec final : public platform::ImageCodec {
public:
    std::unique_ptr<platform::Bitmap> decode(std::string_view bytes,
                                             const platform::DecodeLimits& limits) const override {
        // Counted before the outcome is known, so a failed decoding counts too.
        ++decodes;
        auto bitmap = real.decode(bytes, limits);
        if (!bitmap) return nullptr;
        return std::make_unique<LoggingBitmap>(std::move(bitmap), attempts);
    }
    gtk::PixbufCodec real;
    // Mutable because decode is const in the interface; the bitmaps write to this vector through
    // their reference.
    mutable std::vector<Attempt> attempts;
    mutable int decodes = 0;
};

// Decodes what follows the comma. Without a comma, npos + 1 wraps to 0 and the whole text is
// decoded; text that is not strict Base64 gives an empty string.
std::string sourceBytes(const std::string& source) {
    return base::decodeBase64Strict(source.substr(source.find(',') + 1)).value_or("");
}

constexpr auto png = ImageFormat::png;
constexpr auto jpeg = ImageFormat::jpeg;

// Compares the exact run of encodings for transparent and opaque pictures, since a wrong order
// could still end in a valid card.
TEST(ClipboardCard, ShrinksStepByStepKeepingTransparencyAsPng) {
    const struct {
        const char* what;
        std::string bytes;
        const char* offeredAs;
        // The expected log, in order. For the 1100 by 1100 noise, the limits 1800 and 1400 both
        // leave the picture at its own size, so PNG at 1100 appears twice before 1050.
        std::vector<Attempt> attempts;
        const char* resultPrefix;
    } rows[] = {
        {"noisy RGBA PNG: PNG at every size down to the one that fits, never JPEG",
         encodedImage(1100, 1100, true, Fill::noise, "png"),
         "image/png",
         {{png, 1100}, {png, 1100}, {png, 1050}, {png, 800}, {png, 600}, {png, 480}},
         "data:image/png;base64,"},
        {"opaque PNG that is too large as PNG: JPEG at the same size",
         encodedImage(2400, 1600, false, Fill::softNoise, "png"),
         "image/png",
         {{png, 1800}, {jpeg, 1800}},
         "data:image/jpeg;base64,"},
        {"opaque JPEG: only JPEG",
         encodedImage(2400, 1600, false, Fill::softNoise, "jpeg"),
         "image/jpeg",
         {{jpeg, 1800}},
         "data:image/jpeg;base64,"},
        {"small opaque BMP: JPEG at its own size",
         encodedImage(300, 200, false, Fill::black, "bmp"),
         "image/bmp",
         {{jpeg, 300}},
         "data:image/jpeg;base64,"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Made anew for each row, so the count and the log start empty.
        LoggingCodec codec;
        headless::RecordingClipboard clipboard;
        clipboard.offered = {{row.offeredAs, row.bytes}};
        const auto card = clipimages::cardFromClipboardImage(clipboard, codec);
        EXPECT_EQ(codec.decodes, 1) << "decoded once, then scaled";
        // A result without an image is also a success, so the inner value must be tested before
        // the lines below read it.
        ASSERT_TRUE(card && card.value());
        EXPECT_TRUE(card.value()->starts_with(row.resultPrefix));
        EXPECT_TRUE(cards::isValidSource(*card.value()));
        EXPECT_EQ(codec.attempts, row.attempts);
    }
}

// Tests the pixel limit from both sides at the greatest allowed width, where one more row of
// pixels tips it over, and then the turning of a photo by its EXIF data.
TEST(ClipboardCard, SizeGateAndOrientation) {
    gtk::PixbufCodec codec;
    headless::RecordingClipboard clipboard;
    // 47,988,736 pixels pass and shrink to 1800 wide; 48,005,120 fail from the header.
    clipboard.offered = {{"image/png", encodedImage(16384, 2929, false, Fill::black, "png")}};
    auto card = clipimages::cardFromClipboardImage(clipboard, codec);
    ASSERT_TRUE(card && card.value());
    const auto size = cards::imagePixelSize(sourceBytes(*card.value()));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1800u);
    // The height follows the width: 2929 * 1800 / 16384 is about 321.8, rounded to 322.
    EXPECT_EQ(size->height, 322u);

    clipboard.offered = {{"image/png", encodedImage(16384, 2930, false, Fill::black, "png")}};
    EXPECT_EQ(clipimages::cardFromClipboardImage(clipboard, codec).error(),
              clipimages::image_does_not_fit_message);

    // EXIF orientation 6 turns a wide picture upright.
    const auto turned = withExifOrientation(encodedImage(40, 20, false, Fill::black, "jpeg"), 6);
    clipboard.offered = {{"image/jpeg", turned}};
    card = clipimages::cardFromClipboardImage(clipboard, codec);
    ASSERT_TRUE(card && card.value());
    const auto upright = cards::imagePixelSize(sourceBytes(*card.value()));
    ASSERT_TRUE(upright);
    // Stored as 40 by 20. Both sides are far below the smallest card size, so only the turn can
    // have changed them.
    EXPECT_EQ(upright->width, 20u);
    EXPECT_EQ(upright->height, 40u);
}

// Tells apart the three outcomes: a card, a success without an image, and an error.
TEST(ClipboardCard, TypesInOrderAndWhatCountsAsAnImage) {
    gtk::PixbufCodec codec;
    headless::RecordingClipboard clipboard;
    const auto bmp = encodedImage(30, 10, false, Fill::black, "bmp");
    // The types are tried in their own order, whatever the clipboard's; a broken one is passed.
    clipboard.offered = {{"image/bmp", bmp}, {"image/png", "not a png"}, {"text/html", "<b>"}};
    const auto card = clipimages::cardFromClipboardImage(clipboard, codec);
    ASSERT_TRUE(card && card.value());
    // The PNG entry comes first in the list but does not decode. The BMP is then opaque and was
    // not offered as PNG, so it goes straight to JPEG.
    EXPECT_TRUE(card.value()->starts_with("data:image/jpeg;base64,"));

    // SVG is not in clipboard_image_types, so it counts no more than the HTML does.
    clipboard.offered = {{"text/html", "<b>"}, {"image/svg+xml", "<svg/>"}};
    const auto none = clipimages::cardFromClipboardImage(clipboard, codec);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none.value()) << "no image type offered is no image, not an error";

    // An offered image type with no bytes still counts as found, which makes this an error and not
    // an empty result.
    clipboard.offered = {{"image/gif", ""}};
    EXPECT_EQ(clipimages::cardFromClipboardImage(clipboard, codec).error(),
              clipimages::image_does_not_fit_message);
}

TEST(ImageDataURL, HeadersTypesAndBase64) {
    // QUJD is the Base64 of ABC. Without padding, QUI still gives AB, but a lone Q holds only 6
    // bits, too few for one byte, and is refused.
    const struct {
        std::string url;
        const char* error; // nullptr: read
        // Rows that expect an error leave these defaults in place, and they are not compared
        // there.
        const char* extension = "";
        const char* mime = "";
        const char* bytes = "";
    } rows[] = {
        {"data:image/png;base64,QUJD", nullptr, "png", "image/png", "ABC"},
        {"data:image/JPEG;base64,QUJD", nullptr, "jpg", "image/jpeg", "ABC"},
        {"data:image/jpg;base64,QUJD", nullptr, "jpg", "image/jpg", "ABC"},
        {"data:image/gif;base64,QUJD", nullptr, "gif", "image/gif", "ABC"},
        {"data:image/webp;base64,QUJD", nullptr, "webp", "image/webp", "ABC"},
        {"data:image/bmp;base64,QUJD", nullptr, "bmp", "image/bmp", "ABC"},
        {"data:image/tiff;base64,QUJD", nullptr, "tiff", "image/tiff", "ABC"},
        {"data:image/heic;base64,QUJD", nullptr, "heic", "image/heic", "ABC"},
        {"data:image/svg+xml;base64,QUJD", nullptr, "png", "image/svg+xml", "ABC"},
        // Characters outside the alphabet are skipped; padding ends the text.
        {"data:image/png;base64,QU\nJ D*\"A=junk", nullptr, "png", "image/png", "ABC"},
        {"data:image/png;base64,QUI", nullptr, "png", "image/png", "AB"},
        {"data:text/plain;base64,QUJD", clipimages::invalid_image_data_message},
        {"data:image/png;base64", clipimages::invalid_image_data_message},
        {"", clipimages::invalid_image_data_message},
        {"data:image/png,QUJD", clipimages::unsupported_encoding_message},
        {"data:image/png;charset=x,QUJD", clipimages::unsupported_encoding_message},
        {"data:image/png;base64,", clipimages::undecodable_image_message},
        {"data:image/png;base64,!!!===", clipimages::undecodable_image_message},
        {"data:image/png;base64,Q", clipimages::undecodable_image_message},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto image = clipimages::decodeImageDataURL(row.url);
        if (row.error) {
            EXPECT_EQ(image.error(), row.error);
            continue;
        }
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->extension, row.extension);
        EXPECT_EQ(image->mimeType, row.mime);
        EXPECT_EQ(image->bytes, row.bytes);
    }
}

// The text is over 1000 characters long, so a limit judged by its length would refuse it; only
// symbols of the alphabet may count.
TEST(ImageDataURL, LenientBase64IsBoundedBeforeAllocating) {
    // 8 symbols are 6 bytes, whatever the noise between them.
    const std::string text = "QUJD\n\n\n\nREVG" + std::string(1000, '*');
    // A limit of exactly the decoded size passes, and one byte less fails.
    EXPECT_EQ(base::decodeBase64Lenient(text, 6), "ABCDEF");
    EXPECT_FALSE(base::decodeBase64Lenient(text, 5));
}

// Takes one bitmap well under the limit and one over it; in the second case the encoding itself
// may succeed and the URL is still refused.
TEST(ImageDataURL, CardSourceLimitIsCountedFromTheEncodedSize) {
    gtk::PixbufCodec codec;
    const auto small = codec.decode(encodedImage(8, 8, false, Fill::black, "png"), {});
    ASSERT_TRUE(small);
    const auto url = clipimages::mimeDataURL(*small, png);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("data:image/png;base64,"));
    // Noise hardly compresses: 1200 by 1200 opaque pixels are 4,320,000 bytes raw, while only
    // about 1,125,000 encoded bytes fit in a card.
    const auto large = codec.decode(encodedImage(1200, 1200, false, Fill::noise, "png"), {});
    ASSERT_TRUE(large);
    EXPECT_FALSE(clipimages::mimeDataURL(*large, png)) << "over 1,500,000 characters";
}

TEST(ImageSave, NamesAndFilters) {
    const struct {
        // Unset means that the request gave no name.
        std::optional<std::string> name;
        const char* extension;
        const char* proposed;
    } rows[] = {
        {"photo", "webp", "photo.webp"},           {"   ", "png", "pasted-image.png"},
        {std::nullopt, "jpg", "pasted-image.jpg"}, {"\n holiday.jpg \t", "jpg", "holiday.jpg"},
        {"holiday.JPG", "jpg", "holiday.JPG.jpg"}, {"diagram.png", "gif", "diagram.png.gif"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(clipimages::imageSaveName(row.name, row.extension), row.proposed);
    EXPECT_EQ(clipimages::imageSaveFilters("jpg").front().name, "JPEG image");
    // WebP and GIF have no filter of their own and get the same pair as PNG.
    for (const char* other : {"png", "webp", "gif"}) {
        const auto filters = clipimages::imageSaveFilters(other);
        ASSERT_EQ(filters.size(), 2u);
        EXPECT_EQ(filters[0].name, "PNG image");
        EXPECT_EQ(filters[1].name, "JPEG image");
    }
}

// Posts actions to an open editor's page and hands back the recorded answer. The codec is the real
// one, and the clipboard is the platform's recording one, so what a test sets there is what the
// handlers see.
class ClipboardImageActions : public AppFixture {
protected:
    // The editor opens in the initializer list, before the body gives the platform its codec. The
    // platform keeps a pointer to this member, so it must not use the codec once the fixture is
    // gone.
    ClipboardImageActions() : editor(openShown()) { platform.codec = &codec; }
    std::shared_ptr<headless::PageAnswer> send(const std::string& action, json keys = {}) {
        // An omitted argument arrives as null JSON and is made an object that can take the action.
        if (keys.is_null()) keys = json::object();
        keys["action"] = action;
        return webOf(*editor).post(keys);
    }
    gtk::PixbufCodec codec;
    std::shared_ptr<EditorContext> editor;
    headless::RecordingClipboard& clipboard = platform.recordingClipboard;
};

// Goes through the answers of clipboardRead in turn: text, image, empty text, an empty object and
// an error.
TEST_F(ClipboardImageActions, ReadGivesTextFirstThenTheImage) {
    const auto image = encodedImage(64, 32, true, Fill::black, "png");
    clipboard.contents = "words";
    clipboard.offered = {{"image/png", image}};
    // An image is offered as well, but the text wins.
    EXPECT_EQ(send("clipboardRead")->value, json({{"text", "words"}}));

    // Empty text does not keep the image from being used.
    clipboard.contents = "";
    const auto answer = send("clipboardRead");
    ASSERT_TRUE(answer->value && answer->value->contains("image"));
    EXPECT_TRUE(cards::isValidSource((*answer->value)["image"].get<std::string>()));

    // With the image gone, the page can still tell empty text from no text at all.
    clipboard.offered.clear();
    EXPECT_EQ(send("clipboardRead")->value, json({{"text", ""}}));
    clipboard.contents.reset();
    EXPECT_EQ(send("clipboardRead")->value, json::object());

    clipboard.offered = {{"image/webp", "broken"}};
    EXPECT_EQ(send("clipboardRead")->error, clipimages::image_does_not_fit_message);
}

// Reads the result of each copy back from the clipboard's list of offered forms, then checks that
// failed copies write nothing.
TEST_F(ClipboardImageActions, CopyWritesPngAndTiffOnceOrKeepsTheClipboard) {
    const auto pngBytes = encodedImage(20, 10, true, Fill::black, "png");
    EXPECT_EQ(send("clipboardWriteImage", {{"dataUrl", dataURL("image/png", pngBytes)}})->value,
              json(true));
    ASSERT_EQ(clipboard.offered.size(), 2u);
    EXPECT_EQ(clipboard.offered[0].type, "image/png");
    EXPECT_EQ(clipboard.offered[0].bytes, pngBytes) << "a PNG keeps its own bytes";
    EXPECT_EQ(clipboard.offered[1].type, "image/tiff");
    // The TIFF bytes are the encoder's own, so the test asks only that they decode again.
    EXPECT_TRUE(codec.decode(clipboard.offered[1].bytes, {}));

    const auto jpegBytes = encodedImage(20, 10, false, Fill::black, "jpeg");
    EXPECT_EQ(send("clipboardWriteImage", {{"dataUrl", dataURL("image/jpeg", jpegBytes)}})->value,
              json(true));
    // Still two forms after the second copy: a write replaces the earlier ones and does not add to
    // them.
    ASSERT_EQ(clipboard.offered.size(), 2u);
    const auto converted = cards::probeImage(clipboard.offered[0].bytes);
    ASSERT_TRUE(converted) << "a JPEG is converted to PNG";
    EXPECT_EQ(converted->type, cards::ImageType::png);

    // Failures before any form exists leave the clipboard as it was.
    clipboard.setText("keep me");
    // Taken after setText, so that only writes made by the failing requests could change the
    // count.
    const int writes = clipboard.writes;
    // The rows stop at successive steps: no field, a field that is not a string, a header without
    // Base64, and bytes that are not an image.
    const struct {
        json request;
        const char* error;
    } failures[] = {
        {json::object(), "Missing image data to copy."},
        {{{"dataUrl", 5}}, "Missing image data to copy."},
        {{{"dataUrl", "data:image/png,AAAA"}}, clipimages::unsupported_encoding_message},
        {{{"dataUrl", dataURL("image/png", "not an image")}},
         clipimages::unreadable_for_clipboard_message},
    };
    for (const auto& row : failures)
        EXPECT_EQ(send("clipboardWriteImage", row.request)->error, row.error);
    EXPECT_EQ(clipboard.writes, writes);
    EXPECT_EQ(clipboard.contents, "keep me");

    // Here both forms are ready and the clipboard itself refuses the write, a failure the rows
    // above do not reach.
    clipboard.refuse = true;
    EXPECT_EQ(send("clipboardWriteImage", {{"dataUrl", dataURL("image/png", pngBytes)}})->error,
              clipimages::copy_failed_message);
}

// Runs a save, a cancel, two bad requests and a failed write. Their order matters, as the scripted
// panel answers are used up one after the other.
TEST_F(ClipboardImageActions, SaveAsksWithTheNameAndWritesTheBytes) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("gwpp-save-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string target = (folder / "shot.webp").string();
    auto& panels = platform.scriptedPanels;
    // The empty second answer plays the part of a cancelled panel.
    panels.saveAnswers = {target, ""};
    // Not a real picture: saving decodes only the Base64, so any bytes will do as long as there
    // are some.
    const std::string bytes = "RIFF....WEBPVP8 whatever";
    const json request = {{"dataUrl", dataURL("image/webp", bytes)}, {"name", " photo "}};
    EXPECT_EQ(send("saveImageFile", request)->value, json({{"saved", true}, {"path", target}}));
    ASSERT_EQ(panels.saved.size(), 1u);
    // The suggestion comes from the trimmed name and the MIME type, whatever path the panel then
    // answers with.
    EXPECT_EQ(panels.saved[0].suggestedName, "photo.webp");
    EXPECT_EQ(panels.saved[0].filters.front().name, "PNG image");
    std::ifstream written(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), bytes)
        << "saved unchanged, whatever the type";

    EXPECT_EQ(send("saveImageFile", request)->value, json({{"saved", false}})) << "cancelled";
    EXPECT_EQ(send("saveImageFile")->error, "Missing image data to save.");
    EXPECT_EQ(send("saveImageFile", {{"dataUrl", "data:image/png;base64,"}})->error,
              clipimages::undecodable_image_message);
    // The two are the save and the cancel; the requests with missing and empty data ended before
    // the panel.
    EXPECT_EQ(panels.saved.size(), 2u) << "a bad data URL asks nothing";

    // The folder "missing" is never created, so the write fails. The message comes from the file
    // writer, and the test asks only that there is one.
    panels.saveAnswers = {(folder / "missing" / "x.png").string()};
    const auto failed = send("saveImageFile", {{"dataUrl", dataURL("image/png", "x")}});
    EXPECT_TRUE(failed->error && !failed->error->empty());
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace gwpp::testing
