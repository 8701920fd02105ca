/*
 * Runs run_batch over a small tree of plain, locked, binary, linked and outside files, and checks
 * the counts, the order of the results, the first error and what is left on disk. The fixture
 * builds a new tree for each test and lists the selection in paths; run() hands that list over
 * with the shared password unless a test replaces either. The list deliberately mixes files that
 * must be handled with entries that must be ignored, so the expected counts only make sense next
 * to SetUp.
 */
#include "app_material.hpp"
#include "crypto4/armor.hpp"
#include "crypto4/batch_run.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace gwpp::crypto4 {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool has_temp_files(const fs::path& folder) {
    // The recursive iterator doesn't follow links to folders by default, so the linked folders in
    // the tree are not walked a second time.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".gwpp-tmp-")) return true;
    return false;
}

// SetUp locks locked.txt with this password and run() uses it by default, which is why a default
// unlock also opens that file.
const SecretString password("batch pass");

class Batch : public ::testing::Test {
protected:
    // Has to happen before SetUp, which already calls lock() to make locked.txt.
    static void SetUpTestSuite() { testing::ensure_app_key_material(); }

    // root/ holds a plain file, a locked file, a binary file, a link to the plain file, a
    // folder, and a link to a folder inside; root-sibling/ and outside.txt lie outside.
    void SetUp() override {
        // Replies carry resolved paths and are compared as strings, so a temporary folder reached
        // through a link would make the comparisons fail without this.
        base = fs::canonical(temp.path());
        root = base / "root";
        fs::create_directories(root / "sub");
        fs::create_directories(base / "root-sibling");
        write_text(root / "plain.txt", "plain text");
        fs::permissions(root / "plain.txt", fs::perms(0640));
        write_text(root / "locked.txt",
                   *lock(SecretString("was locked"), password, {}, std::nullopt, std::nullopt));
        // The length is given because the text holds a zero byte; without it the string would stop
        // after two bytes. 0xFF can't occur in UTF-8, so the file counts as binary.
        write_text(root / "binary.bin", std::string("\xFF\xFE\x00", 3));
        write_text(root / "sub" / "deep.txt", "deep text");
        fs::create_symlink(root / "plain.txt", root / "link.txt");
        fs::create_directory_symlink(root / "sub", root / "sublink");
        // "root-sibling" begins with "root", so a test for being inside the folder that only
        // compared string prefixes would let this file through.
        write_text(base / "root-sibling" / "near.txt", "near");
        write_text(base / "outside.txt", "outside");
        fs::create_directory_symlink(base / "root-sibling", root / "outlink");
        // Of these eleven entries only plain.txt, locked.txt, binary.bin and sub/deep.txt (reached
        // through sublink) show up in the counts. The link to a file, the folder, the three
        // outside paths, the missing file and the repeated plain.txt are left out without counting
        // as skipped or failed.
        paths = {(root / "plain.txt").string(),
                 (root / "locked.txt").string(),
                 (root / "binary.bin").string(),
                 (root / "link.txt").string(),
                 (root / "sub").string(),
                 (root / "sublink" / "deep.txt").string(),
                 (root / "outlink" / "near.txt").string(),
                 (base / "root-sibling" / "near.txt").string(),
                 (root / ".." / "outside.txt").string(),
                 (root / "missing.txt").string(),
                 (root / "plain.txt").string()};
    }

    // Reads the paths member at the time of the call, so a test that wants another selection
    // assigns it first. Passing calls lets a test make one step of the writing fail.
    Result<BatchReply> run(const std::string& mode, const SecretString& pass = password,
                           const std::optional<ImageCardsByPath>& cards = std::nullopt,
                           const WriteCalls& calls = system_write_calls) {
        return run_batch(root.string(), mode, pass, paths, std::nullopt, cards, std::nullopt,
                         std::nullopt, calls);
    }

    testing::TempFolder temp;
    fs::path base, root;
    std::vector<std::string> paths;
};

std::vector<std::string> updated_paths(const BatchReply& reply) {
    std::vector<std::string> out;
    for (const BatchFileResult& file : reply.updated_files)
        out.push_back(file.path);
    return out;
}

TEST_F(Batch, LocksThenUnlocksTheSelectedFiles) {
    // The first key contains a "." step and so differs as text from the selected path. The card c1
    // coming back after the unlock shows that keys are matched by the file they mean, not by
    // spelling.
    const ImageCardsByPath cards{
        {(root / "." / "plain.txt").string(), {{"c1", 3, "data:image/png;base64,AA", 100}}},
        {(root / "sub" / "deep.txt").string(), {}}};
    Result<BatchReply> locked = run("lock", password, cards);
    ASSERT_TRUE(locked) << locked.error();
    EXPECT_EQ(locked->folder, root.string());
    EXPECT_EQ(locked->mode, "lock");
    // Processed are plain.txt and deep.txt, skipped is locked.txt because it is locked already,
    // and failed is binary.bin.
    EXPECT_EQ(locked->processed, 2u);
    EXPECT_EQ(locked->skipped, 1u);
    EXPECT_EQ(locked->failed, 1u);
    EXPECT_EQ(locked->first_error, "File is binary or not UTF-8 text.");
    EXPECT_EQ(locked->engine, "Vantor Multi-Core (Braid + Zeroize)");
    EXPECT_GE(locked->threads, 1u);
    // deep.txt was selected through sublink but is reported under sub, its resolved place.
    EXPECT_EQ(updated_paths(*locked),
              (std::vector<std::string>{(root / "plain.txt").string(),
                                        (root / "sub" / "deep.txt").string()}));
    for (const BatchFileResult& file : locked->updated_files) {
        EXPECT_TRUE(file.locked);
        // Cards were passed in for plain.txt, yet a lock reply doesn't repeat them; they come back
        // on unlock.
        EXPECT_TRUE(file.image_cards.empty());
    }
    EXPECT_TRUE(is_locked(read_text(root / "plain.txt")));
    EXPECT_TRUE(read_text(root / "plain.txt").find("Format: GWPP-CRYPTO4-V2") != std::string::npos);
    EXPECT_EQ(fs::status(root / "plain.txt").permissions(), fs::perms(0640));
    EXPECT_EQ(read_text(root / "binary.bin"), std::string("\xFF\xFE\x00", 3));
    EXPECT_EQ(read_text(base / "root-sibling" / "near.txt"), "near");
    EXPECT_EQ(read_text(base / "outside.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(root / "link.txt"));

    // Any mode but the exact word "lock" unlocks.
    Result<BatchReply> unlocked = run("Lock");
    ASSERT_TRUE(unlocked) << unlocked.error();
    EXPECT_EQ(unlocked->mode, "Lock");
    // One more than was locked above: locked.txt from SetUp opens with the same password. The
    // binary file fails in both directions.
    EXPECT_EQ(unlocked->processed, 3u);
    EXPECT_EQ(unlocked->skipped, 0u);
    EXPECT_EQ(unlocked->failed, 1u);
    EXPECT_EQ(read_text(root / "plain.txt"), "plain text");
    EXPECT_EQ(read_text(root / "locked.txt"), "was locked");
    EXPECT_EQ(read_text(root / "sub" / "deep.txt"), "deep text");
    ASSERT_EQ(unlocked->updated_files.size(), 3u);
    // Index 0 is plain.txt, since results keep the order of the selection.
    EXPECT_FALSE(unlocked->updated_files[0].locked);
    ASSERT_EQ(unlocked->updated_files[0].image_cards.size(), 1u);
    EXPECT_EQ(unlocked->updated_files[0].image_cards[0].id, "c1");
    EXPECT_FALSE(has_temp_files(base));
}

TEST_F(Batch, AFileWithTheLongestNameIsLockedAndUnlocked) {
    const fs::path file = root / (std::string(251, 'n') + ".txt");
    write_text(file, "long named");
    paths = {file.string()};
    // The order matters: the unlock works on the file that the lock just wrote, and both have to
    // replace a name of 255 bytes.
    for (const char* mode : {"lock", "unlock"}) {
        Result<BatchReply> reply = run(mode);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->processed, 1u) << mode << ": " << reply->first_error.value_or("");
    }
    EXPECT_EQ(read_text(file), "long named");
    EXPECT_FALSE(has_temp_files(base));
}

TEST_F(Batch, AWrongPasswordFailsEachLockedFileAndSkipsPlainOnes) {
    Result<BatchReply> reply = run("unlock", SecretString("nope"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->processed, 0u);
    // plain.txt and deep.txt are not locked, so an unlock has nothing to do there and they don't
    // count as failures.
    EXPECT_EQ(reply->skipped, 2u);
    EXPECT_EQ(reply->failed, 2u); // the locked file and the binary one
    // Both failures have a sentence; the locked file's is reported because it stands before the
    // binary one in the selection.
    EXPECT_EQ(reply->first_error, "Incorrect password or corrupted locked file.");
    EXPECT_TRUE(is_locked(read_text(root / "locked.txt")));
}

TEST_F(Batch, AFailedWriteLosesNothingAndTheOthersGoOn) {
    WriteCalls calls;
    // Only the last step for plain.txt fails, when its new content is complete but not yet in
    // place; other files go through the real rename.
    calls.rename = [](const char* from, const char* to) {
        if (std::string_view(to).ends_with("plain.txt")) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    };
    Result<BatchReply> reply = run("lock", password, std::nullopt, calls);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->processed, 1u);
    // plain.txt and binary.bin. The first comes earlier in the list, so its system error becomes
    // first_error.
    EXPECT_EQ(reply->failed, 2u);
    EXPECT_EQ(reply->first_error, "Input/output error");
    EXPECT_EQ(updated_paths(*reply),
              (std::vector<std::string>{(root / "sub" / "deep.txt").string()}));
    EXPECT_EQ(read_text(root / "plain.txt"), "plain text");
    EXPECT_TRUE(is_locked(read_text(root / "sub" / "deep.txt")));
    EXPECT_FALSE(has_temp_files(base));
}

TEST_F(Batch, RefusesAMissingFolderOrAFile) {
    // With an empty selection the error can only come from the check of the folder itself.
    EXPECT_EQ(run_batch((root / "nowhere").string(), "lock", password, {}, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, system_write_calls)
                  .error(),
              "The selected folder could not be found.");
    EXPECT_EQ(run_batch((root / "plain.txt").string(), "lock", password, {}, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, system_write_calls)
                  .error(),
              "The selected path is not a folder.");
}

TEST_F(Batch, ResultsFollowTheSelectionOrderWhateverTheTiming) {
    std::vector<std::string> many;
    for (int i = 0; i < 24; ++i) {
        // Names run from f23 down to f0, so results sorted by name would not match the order of
        // selection.
        const fs::path file = root / ("f" + std::to_string(23 - i) + ".txt");
        // Every third file, i = 0, 3, ... 21, holds the single byte 0xC0, which is never valid
        // UTF-8. That makes the 8 failures expected below, spread between 16 files that succeed.
        write_text(file, i % 3 == 0 ? std::string("\xC0", 1) : "text " + std::to_string(i));
        many.push_back(file.string());
    }
    Result<BatchReply> reply =
        run_batch(root.string(), "lock", password, many, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, system_write_calls);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->failed, 8u);
    EXPECT_EQ(reply->first_error, "File is binary or not UTF-8 text.");
    std::vector<std::string> expected;
    for (int i = 0; i < 24; ++i)
        if (i % 3 != 0) expected.push_back(many[static_cast<std::size_t>(i)]);
    EXPECT_EQ(updated_paths(*reply), expected);
}

} // namespace
} // namespace gwpp::crypto4
