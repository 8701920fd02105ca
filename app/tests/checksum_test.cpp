/*
 * Tests checksums at three levels: the digest routines against known vectors, the hashing of files
 * on disk, and the page actions that reach both through a headless App. The action tests share one
 * shown window and a send helper that waits until the background work and its reply are done, so
 * each answer can be checked on the next line.
 */
#include "app_fixture.hpp"
#include "base/digest.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/checksums/checksum_actions.hpp"
#include "platform/headless/scripted_panels.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp {
namespace {

using base::DigestKind;
using nlohmann::json;

TEST(Digest, KnownVectorsInOnePieceOrMany) {
    struct Case {
        DigestKind kind;
        std::string text, hex;
    };
    const Case cases[] = {
        {DigestKind::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestKind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::hexDigestOf(c.kind, c.text), c.hex) << c.text;
        // Feeding single bytes must give the same digest as hashing the whole text, so nothing may
        // depend on where the pieces are cut.
        base::RunningDigest pieces(c.kind);
        for (const char ch : c.text)
            pieces.update(std::string_view(&ch, 1));
        // An empty piece must leave the digest as it was; for the empty text it is the only update
        // made.
        pieces.update("");
        EXPECT_EQ(pieces.hexDigest(), c.hex) << c.text;
    }
}

TEST(FileChecksum, RefusesWhatIsNotARegularFileAndAFileThatChangesWhileRead) {
    testing::TempFolder temp;
    testing::writeBytes(temp.file("empty"), "");
    EXPECT_EQ(*digestOfFile(temp.file("empty"), DigestKind::md5),
              "d41d8cd98f00b204e9800998ecf8427e");
    // 3 << 20 is 3,145,728 bytes. The expected digest is computed from memory, so the file path is
    // compared with the in-memory one.
    const std::string big(3 << 20, 'x'); // more than one read
    testing::writeBytes(temp.file("big"), big);
    EXPECT_EQ(*digestOfFile(temp.file("big"), DigestKind::sha256),
              base::hexDigestOf(DigestKind::sha256, big));

    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // digest that simply opened and read it could hang the test.
    ASSERT_EQ(::mkfifo(temp.file("pipe").c_str(), 0600), 0);
    EXPECT_EQ(digestOfFile(temp.file("pipe"), DigestKind::md5).error(), not_regular_file_message);
    EXPECT_EQ(digestOfFile(temp.path().string(), DigestKind::md5).error(),
              not_regular_file_message);
    EXPECT_EQ(digestOfFile(temp.file("gone"), DigestKind::md5).error(), unreadable_file_message);
    // The callback adds four bytes to the file during the call, and the result must then be an
    // error rather than a digest of either version.
    const auto appended = digestOfFile(temp.file("big"), DigestKind::md5, [&] {
        std::ofstream(temp.file("big"), std::ios::app) << "more";
    });
    EXPECT_EQ(appended.error(), file_changed_message);
}

class ChecksumActions : public testing::AppFixture {
protected:
    std::shared_ptr<headless::PageAnswer> send(json request) {
        // Requests that name no action are text requests; one already present is written back
        // unchanged.
        request["action"] = request.value("action", "dataHash");
        const auto answer = webOf(*editor).post(request);
        // The order matters: the empty sync waits for work queued before it, and only then can the
        // main queue run the reply that work posted. The other way round, the answer could still
        // be open on return.
        app->checksumIO.sync([] {});
        platform.queue.runPending();
        return answer;
    }
    // Initialised after the fixture base, so the App it opens the window in already exists.
    std::shared_ptr<EditorContext> editor = openShown();
};

// Each refused request must give its exact message. Algorithm names are matched strictly, so
// "SHA256" and "sha-256" fail although the digest exists, and a key beyond the expected ones is
// refused even when the rest is valid.
TEST_F(ChecksumActions, ChecksTheRequestInTheirOrder) {
    struct Case {
        const char* name;
        json request;
        const char* error;
    };
    const Case cases[] = {
        {"no algorithm", {{"text", "a"}}, choose_algorithm_message},
        {"upper case", {{"algorithm", "SHA256"}, {"text", "a"}}, choose_algorithm_message},
        {"hyphen", {{"algorithm", "sha-256"}, {"text", "a"}}, choose_algorithm_message},
        {"text missing", {{"algorithm", "md5"}}, supply_text_message},
        {"text not a string", {{"algorithm", "md5"}, {"text", 1}}, supply_text_message},
        {"an extra key",
         {{"algorithm", "md5"}, {"text", "a"}, {"path", "/x"}},
         supply_text_message},
        {"file: bad algorithm",
         {{"action", "dataHashFile"}, {"algorithm", 5}},
         choose_algorithm_message},
        {"file: a path",
         {{"action", "dataHashFile"}, {"algorithm", "md5"}, {"path", "/etc/hosts"}},
         use_file_picker_message},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.request)->error, std::string(c.error)) << c.name;
    EXPECT_TRUE(platform.scriptedPanels.opened.empty()); // no panel for a refused request

    // Empty text is valid input, unlike missing text, and gives the digest of zero bytes.
    EXPECT_EQ(send({{"algorithm", "md5"}, {"text", ""}})->value,
              json({{"hash", "d41d8cd98f00b204e9800998ecf8427e"}}));
    // A SHA-512 digest has 64 bytes, written as 128 hex digits.
    EXPECT_EQ(send({{"algorithm", "sha512"}, {"text", "abc"}})
                  ->value->at("hash")
                  .get<std::string>()
                  .size(),
              128u);
}

TEST_F(ChecksumActions, HashesTheChosenFileAndAnswersNullWhenCancelled) {
    testing::TempFolder temp;
    // The name has non-ASCII letters, which must open the file and come back unchanged in the
    // answer. The content is "abc", so the expected hash is the known vector for it.
    const auto file = temp.file("größe.txt");
    testing::writeBytes(file, "abc");
    platform.scriptedPanels.openAnswers.push_back({file});
    const auto chosen = send({{"action", "dataHashFile"}, {"algorithm", "md5"}});
    EXPECT_EQ(chosen->value,
              json({{"hash", "900150983cd24fb0d6963f7d28e17f72"}, {"name", "größe.txt"}}));
    EXPECT_EQ(platform.scriptedPanels.opened.back().title, "Calculate File Checksum");

    // The single scripted panel answer was used up above, so this panel returns no file.
    const auto cancelled = send({{"action", "dataHashFile"}, {"algorithm", "md5"}});
    // Checked apart from the value, so that a null answer is told from no answer at all.
    EXPECT_TRUE(cancelled->answered);
    EXPECT_EQ(cancelled->value, json(nullptr));
}

} // namespace
} // namespace gwpp
