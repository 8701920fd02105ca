/*
 * Checks the card rules, the reading of the page's lists, the source checks and the record store,
 * using small images built by the fixtures. The first three tests call the functions directly and
 * work mostly through tables of boundary values. The store tests share a fixture with a real
 * document in a temporary folder: they store cards, then look at the file and the lookups, or
 * overwrite the record by hand to see what is refused.
 */
#include "base/tests/temp_folder.hpp"
#include "bridge/documents/revision_token.hpp"
#include "bridge/documents/text_key.hpp"
#include "bridge/image_cards/card_source.hpp"
#include "bridge/image_cards/image_card_store.hpp"
#include "image_fixtures.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gwpp::testing {
namespace {

using cards::Card;
using nlohmann::json;
namespace fs = std::filesystem;

// The defaults make a valid card, so a case that changes one field fails for that field alone.
Card card(std::string id, std::int64_t position = 0, double width = 100) {
    return {std::move(id), position, pngDataUrl(), width};
}

// Turns the result into one string, so a table row can expect either "ok" or the exact sentence.
std::string verdict(const std::vector<Card>& list) {
    auto checked = cards::validateCards(list);
    return checked ? "ok" : checked.error();
}

TEST(ImageCards, ValidationRulesInOrder) {
    std::vector<Card> full;
    for (int i = 0; i < 24; ++i)
        full.push_back(card("c" + std::to_string(i)));
    EXPECT_EQ(verdict(full), "ok");
    // This card is valid in itself; as the 25th it breaks only the limit of 24.
    full.push_back(card("c24"));
    EXPECT_EQ(verdict(full), "This file has too many image cards.");

    Card huge = card("big");
    // One byte over max_source_bytes.
    huge.src = std::string(1'500'001, 'x');
    Card exact = card("exact");
    exact.src.resize(1'500'000, 'x'); // the size passes; the source itself does not
    struct Case {
        const char* name;
        std::vector<Card> cards;
        const char* expected;
    };
    const std::string id80(80, 'a');
    // Most limits are tried from both sides, such as ids of 80 and 81 bytes or widths of 4096 and
    // 4096.5. The row "size rule before the id" breaks two rules at once, an empty id and too
    // large a source, and the sentence it expects shows which is checked first.
    const Case cases[] = {
        {"plain id", {card("a-b_C9")}, "ok"},
        {"80-byte id", {card(id80)}, "ok"},
        {"empty id", {card("")}, "Invalid image card."},
        {"81-byte id", {card(id80 + "a")}, "Invalid image card."},
        {"space in id", {card("a b")}, "Invalid image card."},
        {"non-ASCII id", {card("\xC3\xA9")}, "Invalid image card."},
        {"duplicate id", {card("x"), card("x")}, "Invalid image card."},
        {"position 0", {card("p", 0)}, "ok"},
        {"position 2^53", {card("p", 9'007'199'254'740'992)}, "Invalid image card."},
        {"negative position", {card("p", -1)}, "Invalid image card."},
        {"width 4096", {card("w", 0, 4096)}, "ok"},
        {"width 4096.5", {card("w", 0, 4096.5)}, "Invalid image card."},
        {"width 0", {card("w", 0, 0)}, "Invalid image card."},
        {"negative width", {card("w", 0, -1)}, "Invalid image card."},
        {"infinite width", {card("w", 0, INFINITY)}, "Invalid image card."},
        {"source too big", {huge}, "The image cards exceed the storage limit for this file."},
        {"size rule before the id",
         {Card{"", 0, huge.src, 1}},
         "The image cards exceed the storage limit for this file."},
        {"exact size passes the size rule", {exact}, "Invalid image card."},
    };
    for (const auto& row : cases)
        EXPECT_EQ(verdict(row.cards), row.expected) << row.name;

    // The running total may reach 8,000,000 exactly, never more.
    std::vector<Card> total;
    // Five sources of 1,499,998 bytes make 7,499,990, and 500,010 more make exactly 8,000,000.
    for (int i = 0; i < 6; ++i) {
        total.push_back(card("t" + std::to_string(i)));
        total.back().src = pngSourceOfSize(i < 5 ? 1'499'998 : 500'010);
    }
    EXPECT_EQ(verdict(total), "ok");
    // Base64 grows four characters at a time, so the next possible size is 500,014 and the total
    // becomes 8,000,004.
    total.back().src = pngSourceOfSize(500'014);
    EXPECT_EQ(verdict(total), "The image cards exceed the storage limit for this file.");
}

TEST(ImageCards, CardDictionariesFromThePage) {
    const std::string src = pngDataUrl();
    // A list of one card in which only the position varies, so the position decides each verdict
    // below.
    auto one = [&](json position) {
        return json::array({{{"id", "a"}, {"position", position}, {"src", src}, {"width", 10}}});
    };
    // A whole number written as a float is accepted and becomes the integer 12; 12.5, a boolean
    // and a text are not.
    EXPECT_EQ(cards::cardsFromValue(one(12.0))->at(0).position, 12);
    EXPECT_EQ(cards::cardsFromValue(one(12.5)).error(), "Invalid image card.");
    EXPECT_EQ(cards::cardsFromValue(one(true)).error(), "Invalid image card.");
    EXPECT_EQ(cards::cardsFromValue(one("12")).error(), "Invalid image card.");
    // An entry that is no object, or a value that is no list, gets the sentence about the list,
    // not the one about a card.
    EXPECT_EQ(cards::cardsFromValue(json::array({1})).error(), "Invalid image card list.");
    EXPECT_EQ(cards::cardsFromValue(json()).error(), "Invalid image card list.");
    json many = json::array();
    // One card more than max_cards. Reading the list refuses it with the list sentence, before
    // validateCards could give its own sentence about too many cards.
    for (int i = 0; i < 25; ++i)
        many.push_back(one(0)[0]);
    EXPECT_EQ(cards::cardsFromValue(many).error(), "Invalid image card list.");
}

TEST(ImageCards, SourcesAreCheckedFromTheirStructure) {
    struct Case {
        const char* name;
        std::string source;
        bool valid;
    };
    const std::string jpeg = base64(jpegBytes(640, 480));
    // 4096 x 2929 is 11,997,184 pixels, just within 12,000,000; one row more makes 12,001,280. The
    // line break goes in at index 30, past the 22 characters of the prefix, so it lands in the
    // base64 text. The PNG's 67 bytes encode to 92 characters, and one more "=" breaks the groups
    // of four.
    const Case cases[] = {
        {"png", pngDataUrl(), true},
        {"jpeg", "data:image/jpeg;base64," + jpeg, true},
        {"jpeg labelled png", "data:image/png;base64," + jpeg, false},
        {"png labelled jpeg", "data:image/jpeg;base64," + base64(pngBytes(4, 4)), false},
        {"4096 x 2929", pngDataUrl(4096, 2929), true},
        {"4096 x 2930", pngDataUrl(4096, 2930), false},
        {"4097 wide", pngDataUrl(4097, 1), false},
        {"zero height", pngDataUrl(4, 0), false},
        {"truncated png", "data:image/png;base64," + base64(pngBytes(4, 4, false)), false},
        {"line break in base64", pngDataUrl().insert(30, "\n"), false},
        {"bad padding", pngDataUrl() + "=", false},
        {"gif", "data:image/gif;base64,R0lGODlh", false},
        {"upper-case label", "DATA:image/png;base64," + base64(pngBytes(4, 4)), false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(cards::isValidSource(row.source), row.valid) << row.name;
    // Takes raw bytes, not a data URL. A JPEG states its height before its width, so 640 also
    // shows that the two are not swapped.
    EXPECT_EQ(cards::imagePixelSize(jpegBytes(640, 480))->width, 640u);
}

// Gives each test its own folder, a document of ten characters and the revision of that document
// as written.
class ImageCardStoreTest : public ::testing::Test {
protected:
    // Nothing here creates these two folder levels, so the first storeCards has to.
    ImageCardStoreTest() : store((folder.path() / "store" / "Image Cards").string()) {
        document = folder.file("doc.txt");
        writeBytes(document, "0123456789");
        // Must follow the write, since storeCards compares this revision with that of the file on
        // disk.
        revision = *documents::currentRevision(document);
    }
    // Builds the list as the page would send it; the width of 64.5 shows that fractions survive
    // the record.
    json pageCards(std::vector<std::pair<std::string, int>> cards) {
        json list = json::array();
        for (auto& [id, position] : cards)
            list.push_back(
                {{"id", id}, {"position", position}, {"src", pngDataUrl()}, {"width", 64.5}});
        return list;
    }

    // Must stay declared before store, whose constructor argument uses it: members are initialized
    // in order of declaration.
    TempFolder folder;
    cards::ImageCardStore store;
    std::string document;
    std::string revision;
};

TEST_F(ImageCardStoreTest, StoresOwnerOnlyRecordsTiedToTheRevision) {
    // The star reads the bool inside the Result: true when stored, false when refused without an
    // error.
    ASSERT_TRUE(*store.storeCards(pageCards({{"a", 3}}), document, revision));
    const std::string record = store.recordPath(document);
    EXPECT_EQ(record, store.folder + "/" + documents::sha256Hex(document) + ".json");
    // Comparing the whole text pins down the key order, the spacing and the absence of a "sealed"
    // key.
    EXPECT_EQ(readBytes(record), R"({"revision":")" + revision +
                                     R"(","cards":[{"id":"a","position":3,"src":")" + pngDataUrl() +
                                     R"(","width":64.5}]})");
    struct stat status;
    ::stat(record.c_str(), &status);
    // The mask drops the file type bits and leaves the permissions. The folder below also needs
    // the execute bit, without which its owner could not enter it.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ::stat(store.folder.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A stale revision or a document that is not a file writes nothing.
    EXPECT_FALSE(*store.storeCards(pageCards({{"b", 0}}), document, revision + "0"));
    // The revision is right here, so it is the path being a folder that gives false.
    EXPECT_FALSE(*store.storeCards(pageCards({{"b", 0}}), folder.path().string(), revision));
    // Card "a" is still there, so neither refused call touched the record.
    EXPECT_EQ(store.load(record)->cards->at(0).id, "a");
    EXPECT_EQ(store.storeCards(json::array({1}), document, revision).error(),
              "Invalid image card list.");

    EXPECT_TRUE(*store.storeCards(json::array(), document, revision));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(*store.storeCards(json::array(), document, revision)); // nothing to remove
}

TEST_F(ImageCardStoreTest, LookupsForPlainAndLockedDocuments) {
    // Position 11 lies past the ten characters, yet it is stored: storeCards never compares
    // positions with the text, only cardsForDocument does.
    ASSERT_TRUE(*store.storeCards(pageCards({{"kept", 10}, {"dropped", 11}}), document, revision));
    EXPECT_EQ(store.cardsForDocument(document, revision, "0123456789")->size(), 1u);
    // UTF-16 units: an emoji counts two, so 8 characters here are 10 units.
    EXPECT_EQ(store.cardsForDocument(document, revision, "01234567\xF0\x9F\x98\x80")->size(), 1u);
    // Nine units leave out both cards, and the answer is an empty list, whereas a wrong revision
    // gives nothing at all.
    EXPECT_EQ(store.cardsForDocument(document, revision, "012345678")->size(), 0u);
    EXPECT_EQ(store.cardsForDocument(document, "other", "0123456789"), std::nullopt);
    const auto locked = store.recordForDocument(document);
    ASSERT_TRUE(locked && std::holds_alternative<json>(*locked));
    // This lookup gets no text to measure against, so both cards come back.
    EXPECT_EQ(std::get<json>(*locked).size(), 2u);

    // Written by hand to combine a revision that does not match, a null "cards" and an unknown
    // key; none of them keeps the sealed text from being returned.
    writeBytes(store.recordPath(document),
               R"({"revision":"r","cards":null,"sealed":"SEALED","extra":1})");
    EXPECT_EQ(std::get<std::string>(*store.recordForDocument(document)), "SEALED");
    store.removeRecord(document);
    EXPECT_EQ(store.recordForDocument(document), std::nullopt);
}

TEST_F(ImageCardStoreTest, AnythingButAGoodRecordFileReadsAsNone) {
    ASSERT_TRUE(*store.storeCards(pageCards({{"a", 0}}), document, revision));
    const std::string good = readBytes(store.recordPath(document));
    // load takes any path, so a good record under another name must read just as well. This shows
    // that the refusals below come from what each step changes.
    const std::string path = store.folder + "/probe.json";
    writeBytes(path, good);
    EXPECT_TRUE(store.load(path).has_value());

    // JSON allows spaces at the end, so the padded record stays well-formed and only its size can
    // refuse it.
    writeBytes(path, good + std::string(8'013'313 - good.size(), ' '));
    EXPECT_FALSE(store.load(path).has_value()) << "8,013,313 bytes";
    writeBytes(path, good + std::string(8'013'312 - good.size(), ' '));
    EXPECT_TRUE(store.load(path).has_value()) << "one byte less";
    writeBytes(path, R"({"cards":[]})");
    EXPECT_FALSE(store.load(path).has_value()) << "no revision";
    writeBytes(path, R"({"revision":"r","cards":[{"id":"a","position":0,"src":"s"}]})");
    EXPECT_FALSE(store.load(path).has_value()) << "card without width";
    fs::remove(path);
    // The link points to a good record, so only its being a link can make load refuse it. Removing
    // it afterwards leaves the record itself alone.
    fs::create_symlink(store.recordPath(document), path);
    EXPECT_FALSE(store.load(path).has_value()) << "link";
    fs::remove(path);
    ::mkfifo(path.c_str(), 0600);
    // No one writes to this FIFO, so an open that waited for a writer would hang the test here.
    EXPECT_FALSE(store.load(path).has_value()) << "FIFO";
}

} // namespace
} // namespace gwpp::testing
