#pragma once
// The text recognizer on Tesseract's LSTM engine, English, one block of one or more lines.
// The engine is made on first use, on the calling queue, and kept: loading the model costs
// more than reading a short line.

#include "platform/text_recognizer.hpp"

#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace gwpp::gtk {

inline constexpr int recognition_dpi = 300;
// White space around the drawing: strokes that touch the edge are still read.
inline constexpr int recognition_border_pixels = 16;

class TesseractRecognizer final : public platform::TextRecognizer {
public:
    // `dataFolder` holds eng.traineddata; empty: the folder Tesseract was installed with.
    explicit TesseractRecognizer(std::string dataFolder = {});
    ~TesseractRecognizer() override;

    Result<std::vector<std::string>> recognizeLines(std::string_view png, unsigned width,
                                                    unsigned height) override;

private:
    bool ready();

    std::string dataFolder_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

} // namespace gwpp::gtk
