/*
 * Checks saving a private key to a file and reading one back, as a page asks for them. Each
 * request goes from the page to a file panel, whose answer the test has queued beforehand, and
 * then to real files in a temp folder. The tests look at the answer the page gets, what the panel
 * was asked to show, and the bytes and permissions left on disk. An empty path from a panel stands
 * for cancelling.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/vault_key_files.hpp"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The mask removes the file type and keeps the permission bits. stat follows links, so for a link
// this gives the mode of its target.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class VaultKeyFiles : public AppFixture {
protected:
    VaultKeyFiles() : editor(openShown()) {}
    std::shared_ptr<headless::PageAnswer> send(const std::string& action,
                                               json keys = json::object()) {
        keys["action"] = action;
        return webOf(*editor).post(keys);
    }
    // The panel's answer must be queued before the post, because the request takes it while it is
    // being handled.
    std::shared_ptr<headless::PageAnswer> save(json keys, const std::string& answer) {
        platform.scriptedPanels.saveAnswers.push_back(answer);
        return send("saveVaultKeyFile", std::move(keys));
    }
    std::shared_ptr<headless::PageAnswer> openFile(const std::string& path) {
        platform.scriptedPanels.openAnswers.push_back({path});
        return send("openVaultKeyFile");
    }
    std::shared_ptr<EditorContext> editor;
    TempFolder folder;
};

TEST_F(VaultKeyFiles, ExportIsOwnerOnlyFromTheStart) {
    // With this mask an ordinary new file would be readable by others (0666 becomes 0644), so a
    // mode of 0600 has to come from the writer. The mask belongs to the whole process and is put
    // back before the checks.
    const mode_t mask = ::umask(022);
    const std::string key = folder.file("key.gwppkey");
    const auto answer = save({{"text", "PRIVATE"}}, key);
    ::umask(mask);
    EXPECT_EQ(answer->value, json({{"saved", true}, {"path", key}}));
    EXPECT_EQ(readBytes(key), "PRIVATE");
    EXPECT_EQ(modeOf(key), 0600u);
    const auto& panel = platform.scriptedPanels.saved.back();
    EXPECT_EQ(panel.title, "Save Personal Vault Private Key");
    EXPECT_EQ(panel.suggestedName, "personal-vault.gwppkey");

    // Over a file others could read: replaced, and owner-only.
    writeBytes(key, "old");
    fs::permissions(key, fs::perms(0644));
    // Empty text is valid and gives an empty file. The 0644 of the old file must not carry over to
    // its replacement.
    EXPECT_EQ(save({{"text", ""}}, key)->value, json({{"saved", true}, {"path", key}}));
    EXPECT_EQ(readBytes(key), "");
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1) << "no temp file left";
}

// Replacing the chosen path itself would turn the link into a plain file and leave the real key
// old. The link is resolved first, and the page gets the path that was written.
TEST_F(VaultKeyFiles, ExportWritesThroughALinkAndAnswersItsTarget) {
    const std::string target = folder.file("real.pem");
    writeBytes(target, "old");
    fs::create_symlink(target, folder.path() / "link.pem");
    EXPECT_EQ(save({{"text", "NEW"}}, folder.file("link.pem"))->value,
              json({{"saved", true}, {"path", target}}));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.pem"));
    EXPECT_EQ(readBytes(target), "NEW");
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(VaultKeyFiles, ExportRefusalsAndNames) {
    const std::string key = folder.file("k");
    // The limit is 65,536 bytes inclusive: one more is refused here, and the exact size is saved
    // further down.
    EXPECT_EQ(save({{"text", std::string(65'537, 'a')}}, key)->error, "Invalid Private Key data.");
    EXPECT_EQ(send("saveVaultKeyFile", {{"text", 5}})->error, "Invalid Private Key data.");
    EXPECT_EQ(send("saveVaultKeyFile")->error, "Invalid Private Key data.");
    // An answer still queued by a refused export would otherwise be handed to the next save and
    // shift the ones after it.
    platform.scriptedPanels.saveAnswers.clear();
    EXPECT_FALSE(fs::exists(key));

    // The suggested name is trimmed of Unicode white space, including U+2003 and U+0085, while
    // inner spaces stay. A blank name or one that is no string falls back to the default.
    const struct {
        json name;
        const char* suggested;
    } names[] = {
        {"   ", "personal-vault.gwppkey"},
        {" \u2003mine.pem\n\u0085", "mine.pem"},
        {7, "personal-vault.gwppkey"},
        {"a b", "a b"},
    };
    for (const auto& row : names) {
        // The panel records its suggestion even when it is cancelled, so the names can be checked
        // without writing a file.
        EXPECT_EQ(save({{"text", "x"}, {"name", row.name}}, "")->value, json({{"saved", false}}));
        EXPECT_EQ(platform.scriptedPanels.saved.back().suggestedName, row.suggested) << row.name;
    }
    EXPECT_EQ(save({{"text", std::string(65'536, 'a')}}, key)->value,
              json({{"saved", true}, {"path", key}}));

    // A failed write answers the writer's sentence.
    EXPECT_EQ(save({{"text", "x"}}, folder.file("no-such-folder/k"))->error,
              "The file “k” couldn’t be saved because the folder doesn’t exist.");
}

TEST_F(VaultKeyFiles, ImportTakesSmallUtf8FilesOnly) {
    const std::string choose = "Choose a valid UTF-8 .gwppkey or .pem private key file.";
    writeBytes(folder.file("max.pem"), std::string(65'536, 'k'));
    writeBytes(folder.file("over.pem"), std::string(65'537, 'k'));
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The byte 0xFF cannot occur in valid UTF-8.
    writeBytes(folder.file("binary.pem"), std::string("\xff\xfe\0k", 4));
    fs::create_directory(folder.path() / "dir.pem");
    ASSERT_EQ(::mkfifo(folder.file("fifo.pem").c_str(), 0600), 0);

    const auto max = openFile(folder.file("max.pem"));
    EXPECT_EQ(max->value,
              json({{"text", std::string(65'536, 'k')}, {"path", folder.file("max.pem")}}));
    EXPECT_EQ(platform.scriptedPanels.opened.back().title,
              "Choose Personal Vault Private Key (.gwppkey or .pem)");
    EXPECT_FALSE(platform.scriptedPanels.opened.back().multipleSelection);
    EXPECT_EQ(openFile(folder.file("over.pem"))->error, choose);
    EXPECT_EQ(openFile(folder.file("binary.pem"))->error, choose);
    EXPECT_EQ(openFile(folder.file("dir.pem"))->error, choose);
    // Opening a FIFO for reading normally waits for a writer, and there is none. The time limit
    // shows that the import refuses it without waiting.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(openFile(folder.file("fifo.pem"))->error, choose);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(openFile(folder.file("gone.pem"))->error,
              "The file “gone.pem” couldn’t be opened because there is no such file.");
    EXPECT_EQ(openFile("")->value, json(nullptr)) << "cancelled";
}

} // namespace
} // namespace gwpp::testing
