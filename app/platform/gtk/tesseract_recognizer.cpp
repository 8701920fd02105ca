#include "platform/gtk/tesseract_recognizer.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace gwpp::gtk {

namespace {

struct PixFree {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<PIX, PixFree>;

constexpr l_uint32 white_rgba = 0xffffff00;
constexpr l_uint32 white_gray = 255;

// The drawing as grey on white: a transparent canvas is black on black to the engine until
// its alpha is laid onto white.
PixHandle flattened(PIX* decoded) {
    PixHandle plain(pixRemoveColormap(decoded, REMOVE_CMAP_BASED_ON_SRC));
    if (!plain) return nullptr;
    if (pixGetDepth(plain.get()) == 32 && pixGetSpp(plain.get()) == 4)
        plain.reset(pixAlphaBlendUniform(plain.get(), white_rgba));
    if (!plain) return nullptr;
    PixHandle gray(pixConvertTo8(plain.get(), 0));
    if (!gray) return nullptr;
    return PixHandle(pixAddBorder(gray.get(), recognition_border_pixels, white_gray));
}

} // namespace

TesseractRecognizer::TesseractRecognizer(std::string dataFolder)
    : dataFolder_(std::move(dataFolder)) {}

TesseractRecognizer::~TesseractRecognizer() {
    if (api_) api_->End();
}

bool TesseractRecognizer::ready() {
    if (api_) return true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(dataFolder_.empty() ? nullptr : dataFolder_.c_str(), "eng",
                  tesseract::OEM_LSTM_ONLY) != 0)
        return false;
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    // Canvas images carry no resolution; without one the engine guesses and says so.
    api->SetVariable("user_defined_dpi", std::to_string(recognition_dpi).c_str());
    // The drawing is always dark on white: a doubtful line is not worth a second, inverted read.
    api->SetVariable("tessedit_do_invert", "0");
    api_ = std::move(api);
    return true;
}

Result<std::vector<std::string>>
TesseractRecognizer::recognizeLines(std::string_view png, unsigned width, unsigned height) {
    PixHandle decoded(pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size()));
    if (!decoded || pixGetWidth(decoded.get()) != static_cast<l_int32>(width) ||
        pixGetHeight(decoded.get()) != static_cast<l_int32>(height))
        return fail(platform::unreadable_image_message);
    if (!ready()) return fail(platform::recognition_data_missing_message);
    const PixHandle image = flattened(decoded.get());
    if (!image) return fail(platform::recognition_failed_message);
    decoded.reset();

    api_->SetImage(image.get());
    std::vector<std::string> lines;
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return fail(platform::recognition_failed_message);
    }
    {
        // The iterator reads the engine's results: it goes before they are cleared.
        const std::unique_ptr<tesseract::ResultIterator> line(api_->GetIterator());
        if (line && !line->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (text) lines.emplace_back(text.get());
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api_->Clear();
    return lines;
}

} // namespace gwpp::gtk
