/*
 * Builds a small document folder on disk and asks for images by the references a Markdown text
 * could contain. The answer is either a data URL or a refusal text, and the tests compare these
 * exactly wherever the wording matters. The first fixture calls markdownImage directly with a
 * fixed document path; the second sends the same request through an editor's page, to check how
 * the message's fields are read. Files are real, so links, folders, sizes and pipes behave as they
 * do in use.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/data_url.hpp"
#include "bridge/markdown_image.hpp"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The eight signature bytes of a PNG. The files made from it hold no decodable picture, yet they
// are expected to come back as image/png, so the tests rely on leading bytes only.
const std::string png_head = "\x89PNG\r\n\x1a\n";

class MarkdownImage : public ::testing::Test {
protected:
    // Names and contents here are tied to the rows of the table below. The traps have to exist on
    // disk, such as folder.png as a folder and a:b.png as a good PNG; otherwise those references
    // could be refused merely for being missing.
    MarkdownImage() {
        fs::create_directories(docs / "sub");
        fs::create_directories(docs / "folder.png");
        writeBytes(root.file("docs/doc.md"), "# notes");
        writeBytes(root.file("docs/pic.png"), png_head + "pixels");
        writeBytes(root.file("docs/my pic.png"), png_head + "spaced");
        writeBytes(root.file("docs/sub/anim.gif"), "GIF89a....");
        writeBytes(root.file("docs/empty.png"), "");
        // Empty and too short are different refusals: 0 bytes is an unsupported file, 2 bytes an
        // unsupported format. The three bytes of three.jpg are just enough for a JPEG.
        writeBytes(root.file("docs/two.png"), "\xff\xd8");
        writeBytes(root.file("docs/three.jpg"), "\xff\xd8\xff");
        // The s suffix keeps the zero bytes of the length field. As a plain literal the string
        // would end after "RIFF\x04", and the form name at offset 8 would be lost.
        writeBytes(root.file("docs/wave.webp"), "RIFF\x04\0\0\0WAVEfmt "s);
        writeBytes(root.file("docs/real.webp"), "RIFF\x04\0\0\0WEBPVP8 "s);
        writeBytes(root.file("docs/a:b.png"), png_head);
        writeBytes(root.file("outside.png"), png_head + "outside");
        // One link leaves the document folder and one stays in it. Both have harmless names, so
        // only following the link tells them apart.
        fs::create_symlink(root.file("outside.png"), docs / "link.png");
        fs::create_symlink(root.file("docs/pic.png"), docs / "inner-link.png");
    }
    Result<std::string> image(const std::string& reference) {
        return markdownImage(reference, root.file("docs/doc.md"));
    }
    // Rewrites big.png from the signature up and then stretches it with zero bytes, so a later
    // call with another size starts afresh.
    std::string sized(std::size_t bytes) {
        const std::string path = root.file("docs/big.png");
        writeBytes(path, png_head);
        fs::resize_file(path, bytes); // sparse
        return path;
    }

    // Must stay declared before docs, whose initializer calls root.path(); members are initialized
    // in declaration order.
    TempFolder root;
    fs::path docs = root.path() / "docs";
};

TEST_F(MarkdownImage, ReadsImagesInsideTheDocumentFolderAndRefusesTheRest) {
    const std::string choose = "Choose a local image beside the document.";
    const std::string outside = "The image is outside the document folder.";
    const std::string file = "Unsupported image file.";
    const std::string format = "Unsupported image format.";
    // The length limit counts characters as a reader sees them. Each "e" with its accent is 3
    // bytes and 2 scalars, so 4096 of them are 12288 bytes and 8192 scalars and still pass, while
    // one more is refused.
    std::string graphemes4096, graphemes4097;
    for (int i = 0; i < 4096; ++i)
        graphemes4096 += "e\u0301"; // two scalars, one character
    graphemes4097 = graphemes4096 + "e\u0301";
    // Escapes are decoded before the checks: %2Fetc counts as absolute, %00 as a NUL and %2e%2e as
    // a climb. The explicit length 9 in the NUL row keeps the zero byte and the x behind it.
    const struct {
        const char* name;
        std::string reference;
        std::string expected; // a data URL, or the refusal
    } rows[] = {
        {"plain", "pic.png", dataURL("image/png", png_head + "pixels")},
        {"percent-escaped space", "my%20pic.png", dataURL("image/png", png_head + "spaced")},
        {"query and fragment dropped", "pic.png?v=2#top",
         dataURL("image/png", png_head + "pixels")},
        {"sub-folder", "./sub/anim.gif", dataURL("image/gif", "GIF89a....")},
        {"climb and come back", "sub/../pic.png", dataURL("image/png", png_head + "pixels")},
        {"link inside to inside", "inner-link.png", dataURL("image/png", png_head + "pixels")},
        {"3-byte JPEG", "three.jpg", dataURL("image/jpeg", "\xff\xd8\xff")},
        {"WebP", "real.webp", dataURL("image/webp", "RIFF\x04\0\0\0WEBPVP8 "s)},
        {"empty", "", choose},
        {"absolute", root.file("docs/pic.png"), choose},
        {"home", "~/pic.png", choose},
        {"NUL", std::string("pic.png\0x", 9), choose},
        {"file URL", "file:///etc/passwd", choose},
        {"web URL", "https://example.test/a.png", choose},
        {"data URL", "data:image/png;base64,AAAA", choose},
        {"a:b.png has a scheme", "a:b.png", choose},
        {"decoded absolute", "%2Fetc%2Fpasswd", choose},
        {"only a query", "?x=1", choose},
        {"decoded NUL", "pic.png%00", choose},
        {"4097 characters", graphemes4097, choose},
        {"climbs out", "../outside.png", outside},
        {"climbs out escaped", "%2e%2e/outside.png", outside},
        {"the folder itself", "./", outside},
        {"link pointing outside", "link.png", outside},
        {"a folder", "folder.png", file},
        {"empty file", "empty.png", file},
        {"2 bytes", "two.png", format},
        {"RIFF of another form", "wave.webp", format},
    };
    for (const auto& row : rows) {
        const auto result = image(row.reference);
        const std::string got = result ? result.value() : result.error();
        EXPECT_EQ(got, row.expected) << row.name << " (" << row.reference.substr(0, 40) << ")";
    }
    // 4096 characters pass the length check: refused only because no such file exists.
    const auto longest = image(graphemes4096);
    ASSERT_FALSE(longest);
    EXPECT_NE(longest.error(), choose);
}

TEST_F(MarkdownImage, SizeLimitIsSixteenMebibytesInclusive) {
    sized(16 * 1024 * 1024);
    const auto atLimit = image("big.png");
    ASSERT_TRUE(atLimit) << atLimit.error();
    // Base64 turns each started group of 3 bytes into 4 characters, so 16777216 bytes become
    // 22369624, after the 22 characters of the prefix.
    EXPECT_EQ(atLimit->size(), std::string("data:image/png;base64,").size() + base64Size(16 << 20));
    sized(16 * 1024 * 1024 + 1);
    EXPECT_EQ(image("big.png").error(), "Unsupported image file.");
}

TEST_F(MarkdownImage, MissingFilesAndFifosAnswerAtOnce) {
    EXPECT_EQ(image("none.png").error(),
              "The file “none.png” couldn’t be opened because there is no such file.");
    // Nobody opens the pipe for writing, so an ordinary blocking open for reading would wait
    // forever. The test would then hang inside image() and not even reach the time check below.
    ASSERT_EQ(::mkfifo(root.file("docs/pipe.png").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(image("pipe.png").error(), "Unsupported image file.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

class MarkdownImageAction : public AppFixture {
protected:
    TempFolder root;
};

TEST_F(MarkdownImageAction, WantsTwoStrings) {
    fs::create_directories(root.path() / "docs");
    writeBytes(root.file("docs/pic.png"), png_head + "pixels");
    const auto editor = openShown();
    // Takes the keys by value, so adding the action changes only this call's copy.
    const auto post = [&](nlohmann::json keys) {
        keys["action"] = "markdownImage";
        return webOf(*editor).post(keys);
    };
    // A missing documentPath and a reference that is a number get the same refusal as an unusable
    // reference.
    EXPECT_EQ(post({{"reference", "pic.png"}})->error, "Choose a local image beside the document.");
    EXPECT_EQ(post({{"reference", 3}, {"documentPath", root.file("docs/doc.md")}})->error,
              "Choose a local image beside the document.");
    EXPECT_EQ(post({{"reference", "pic.png"}, {"documentPath", root.file("docs/doc.md")}})->value,
              nlohmann::json(dataURL("image/png", png_head + "pixels")));
}

} // namespace
} // namespace gwpp::testing
