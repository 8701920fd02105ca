/*
 * Runs the real Tesseract engine on text drawn by cairo, through the same recognize call that the
 * application uses. The fixture tries a blank image first and skips its tests where the language
 * data is not installed. The test for missing data stands outside the fixture, so it runs
 * everywhere.
 */
#include "base/tests/temp_folder.hpp"
#include "bridge/image_cards/tests/image_fixtures.hpp"
#include "drawn_text.hpp"
#include "platform/gtk/tesseract_recognizer.hpp"
#include "tools/handwriting/handwriting_recognition.hpp"

#include <gtest/gtest.h>

namespace gwpp {
namespace {

class RealRecognizer : public ::testing::Test {
protected:
    void SetUp() override {
        // Only missing data skips the test. Any other failure of the probe lets the test go on, so
        // that a faulty engine shows up as a failed test.
        const auto probe = recognizer.recognizeLines(blank, 32, 32);
        if (!probe && probe.error() == platform::recognition_data_missing_message)
            GTEST_SKIP() << "no English recognition data installed";
    }
    Result<std::string> read(const std::string& png) {
        return handwriting::recognize(testing::base64(png), recognizer);
    }
    const std::string blank = testing::drawnTextPng(32, 32, {}, 10);
    gtk::TesseractRecognizer recognizer;
};

// The canvas has alpha 0 around black letters, so the text can only be read if the recognizer
// takes transparency into account.
TEST_F(RealRecognizer, ReadsPrintTextOnATransparentCanvas) {
    const auto one = read(testing::drawnTextPng(1000, 160, {"HELLO 42"}, 72));
    EXPECT_EQ(one.ok() ? *one : one.error(), "HELLO 42");
    // The same engine again, two lines at once, joined by one space.
    const auto two = read(testing::drawnTextPng(900, 300, {"PRINT ME", "LINE 7"}, 64));
    EXPECT_EQ(two.ok() ? *two : two.error(), "PRINT ME LINE 7");
}

TEST_F(RealRecognizer, AnEmptyCanvasIsNoTextAndBrokenPixelsAreNoImage) {
    const auto empty = read(testing::drawnTextPng(400, 100, {}, 10));
    EXPECT_EQ(empty.ok() ? *empty : empty.error(), "");
    // A header and an end but no pixel data the decoder can read.
    const auto broken = read(testing::pngBytes(40, 20));
    EXPECT_EQ(broken.ok() ? *broken : broken.error(), platform::unreadable_image_message);
}

TEST(MissingRecognitionData, IsToldInItsOwnSentence) {
    testing::TempFolder empty;
    // An empty folder as the data path gives the missing-data case even on a machine where the
    // data is installed.
    gtk::TesseractRecognizer recognizer(empty.path().string() + "/");
    const auto png = testing::drawnTextPng(100, 40, {"A"}, 20);
    const auto result = recognizer.recognizeLines(png, 100, 40);
    EXPECT_EQ(result.ok() ? "" : result.error(), platform::recognition_data_missing_message);
}

} // namespace
} // namespace gwpp
