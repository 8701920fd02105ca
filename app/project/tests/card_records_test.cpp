/*
 * Checks that a sealed image-card record stays tied to its document's current revision and real
 * path while it is stored, reached through a link, renamed and deleted. The tests send requests
 * through the fixture's run with a CardStoreRecords over their own store, then look at the record
 * files on disk.
 */
#include "bridge/documents/revision_token.hpp"
#include "project/card_store_records.hpp"
#include "project/tests/project_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class CardRecordsTest : public testing::ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        // The store with the real folder must be in place before records is built from it.
        store = cards::ImageCardStore(base + "/x/Image Cards");
        records = std::make_unique<project::CardStoreRecords>(store);
    }
    json store_sealed(const std::string& path, const std::string& revision,
                      const std::string& sealed) {
        return run("storeSealedImageCards",
                   {{"path", path}, {"revision", revision}, {"sealed", sealed}}, records.get());
    }
    mode_t modeOf(const std::string& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        // Drops the file type bits, leaving the permissions to compare with 0700 and 0600.
        return status.st_mode & 07777;
    }

    cards::ImageCardStore store{""};
    std::unique_ptr<project::CardStoreRecords> records;
};

TEST_F(CardRecordsTest, SealedRecordLimitsAndRevision) {
    const std::string doc = write("locked.txt", "text");
    const std::string revision = *documents::currentRevision(doc);
    EXPECT_EQ(store_sealed(doc, "", "S"), false);
    // One byte over the limit gives an error, while the 8,013,312 bytes below are stored. An empty
    // or stale revision is answered with a plain false.
    EXPECT_EQ(store_sealed(doc, revision, std::string(8'013'313, 's'))["error"],
              "Invalid sealed image record.");
    EXPECT_EQ(store_sealed(doc, "stale", "S"), false);
    // None of the three refused requests has left a record file.
    EXPECT_FALSE(fs::exists(store.recordPath(doc)));

    EXPECT_EQ(store_sealed(doc, revision, std::string(8'013'312, 's')), true);
    EXPECT_EQ(modeOf(store.folder), 0700u);
    EXPECT_EQ(modeOf(store.recordPath(doc)), 0600u);
    EXPECT_TRUE(fs::exists(store.recordPath(doc)));
    // A second record for the same document replaces the first.
    EXPECT_EQ(store_sealed(doc, revision, "small"), true);
    EXPECT_EQ(store.load(store.recordPath(doc))->sealed, "small");
}

TEST_F(CardRecordsTest, ThroughALinkTheRecordBelongsToTheTarget) {
    const std::string doc = write("real.txt", "text");
    fs::create_symlink(doc, root + "/alias.txt");
    EXPECT_EQ(store_sealed(root + "/alias.txt", *documents::currentRevision(doc), "S"), true);
    EXPECT_TRUE(fs::exists(store.recordPath(doc)));
    EXPECT_EQ(run("purgeImageCards", {{"path", root + "/alias.txt"}}, records.get()), true);
    EXPECT_FALSE(fs::exists(store.recordPath(doc)));
    // The link still resolves, but the record is gone: purging nothing is answered true as well.
    EXPECT_EQ(run("purgeImageCards", {{"path", root + "/alias.txt"}}, records.get()), true);
}

TEST_F(CardRecordsTest, RenameCarriesTheRecordWithTheNewRevision) {
    const std::string doc = write("a.txt", "text");
    ASSERT_EQ(store_sealed(doc, *documents::currentRevision(doc), "S"), true);
    const json moved = run("renameFile", {{"path", doc}, {"name", "b.txt"}}, records.get());
    const std::string dest = root + "/b.txt";
    EXPECT_FALSE(fs::exists(store.recordPath(doc)));
    const auto record = store.load(store.recordPath(dest));
    ASSERT_TRUE(record.has_value());
    // The record takes the revision that the rename reply gave, while its sealed text stays as it
    // was.
    EXPECT_EQ(record->revision, moved["revision"]);
    EXPECT_EQ(record->sealed, "S");

    // Deleting the document removes its record too.
    run("deleteFile", {{"path", dest}}, records.get());
    EXPECT_FALSE(fs::exists(store.recordPath(dest)));
}

} // namespace
} // namespace gwpp
