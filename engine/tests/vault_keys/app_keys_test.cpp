/*
 * Drives the loading of the application keys and the pepper through the file that
 * GWPP_KEY_MATERIAL names. The provisioning script writes sound material, the text helpers damage
 * copies of it, and the tests compare the sentence each accessor answers. The setting belongs to
 * the whole process, and so do the keys once they are built, so the broken files have to come
 * before the good one. A fragment that does not decode ends the process and is therefore tried in
 * a child process.
 */
#include "../support/fifo.hpp"
#include "key_material_fixture.hpp"
#include "vault_keys/app_keys.hpp"
#include "vault_keys/rsa_key.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace gwpp::vault_keys {
namespace {

// A file that cannot be opened gives an empty text, which member then refuses by throwing.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text) {
    // The unnamed stream is destroyed at the end of the statement, so the file is complete and
    // closed before the engine reads it.
    std::ofstream(path, std::ios::trunc) << text;
}

// Answers the name together with its value, a string or a flat list, ready to be put into another
// text. The pattern expects one space after the colon and no quote or bracket inside the value.
std::string member(const std::string& json, const std::string& name) {
    std::smatch found;
    const std::regex pattern("\"" + name + "\": (\"[^\"]*\"|\\[[^\\]]*\\])");
    if (!std::regex_search(json, found, pattern)) throw std::runtime_error("no " + name);
    return found[0].str();
}

TEST(AppKeysDeathTest, ABadStoredFragmentStopsTheEngine) {
    // In this style the child starts the test program anew and runs this test from its top, so it
    // makes its own folder and material.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::TempFolder folder;
    const std::string path = folder / "key-material.json";
    testing::make_key_material(path);
    std::string json = read_text(path);
    // The searched text is 16 characters long, so this hits the first character of the first
    // fragment. '*' has the code 42, hence "symbol 42, offset 0".
    json[json.find("\"public_key\": [\"") + 16] = '*';
    write_text(path, json);
    ::setenv("GWPP_KEY_MATERIAL", path.c_str(), 1);
    EXPECT_EXIT((void)app_public_key(), ::testing::ExitedWithCode(1),
                "^valid vault shard: Invalid symbol 42, offset 0\\.$");
}

// One sequence, because the keys stay built once they were built.
TEST(AppKeys, RefusesMissingOrMismatchedMaterialThenLoadsAGoodPair) {
    testing::TempFolder folder;
    ::setenv("GWPP_KEY_MATERIAL", (folder / "missing.json").c_str(), 1);
    // A refusal is not kept: the accessors look at the file again on later calls, which is what
    // lets one sequence go through several settings.
    EXPECT_EQ(app_public_key().error(), "Unable to load app public key");
    EXPECT_EQ(app_private_key().error(), "Unable to load app private key");
    EXPECT_EQ(vault_pepper().error(), "Unable to load vault pepper");

    ::setenv("GWPP_KEY_MATERIAL", folder.path().c_str(), 1); // a folder is not a file
    EXPECT_EQ(app_public_key().error(), "Unable to load app public key");

    const std::string fifo = folder / "fifo.json";
    testing::make_fifo(fifo);
    ::setenv("GWPP_KEY_MATERIAL", fifo.c_str(), 1);
    std::string sentence;
    // Opening a FIFO for reading normally waits for a writer, so the load has to turn it down
    // without waiting. The helper has joined the worker before the sentence is read.
    EXPECT_TRUE(
        testing::finishes_without_a_writer(fifo, [&] { sentence = app_private_key().error(); }));
    EXPECT_EQ(sentence, "Unable to load app private key");

    const std::string first = folder / "first.json", second = folder / "second.json";
    testing::make_key_material(first);
    testing::make_key_material(second);
    std::string spliced = read_text(first);
    const std::string other = read_text(second);
    for (const char* name : {"mask_b", "private_key"})
        spliced.replace(spliced.find(member(spliced, name)), member(spliced, name).size(),
                        member(other, name));
    const std::string mixed = folder / "mixed.json";
    write_text(mixed, spliced);
    ::setenv("GWPP_KEY_MATERIAL", mixed.c_str(), 1);
    // Two members now come from the second material, so the public and the private key belong to
    // different pairs. The pepper is refused with the same sentence although it was not touched.
    EXPECT_EQ(app_public_key().error(), not_one_pair);
    EXPECT_EQ(vault_pepper().error(), not_one_pair);

    const std::string trailing = folder / "trailing.json";
    write_text(trailing, read_text(first) + "x");
    ::setenv("GWPP_KEY_MATERIAL", trailing.c_str(), 1);
    EXPECT_EQ(app_private_key().error(), "Unable to load app private key");

    // A pepper of any other length than 32 bytes makes the material unusable as a whole; the
    // pair itself is sound, so no sentence names it.
    std::string short_pepper = read_text(first);
    const std::string stored_pepper = member(short_pepper, "pepper");
    // Keeps the first fragment with its closing quote and adds "AAAA", which decodes to three
    // bytes; with 16 bytes in the first fragment that makes 19.
    short_pepper.replace(short_pepper.find(stored_pepper), stored_pepper.size(),
                         stored_pepper.substr(0, stored_pepper.find("\", \"") + 1) + ", \"AAAA\"]");
    const std::string nineteen = folder / "nineteen-byte-pepper.json";
    write_text(nineteen, short_pepper);
    ::setenv("GWPP_KEY_MATERIAL", nineteen.c_str(), 1);
    EXPECT_EQ(app_public_key().error(), "Unable to load app public key");
    EXPECT_EQ(app_private_key().error(), "Unable to load app private key");
    EXPECT_EQ(vault_pepper().error(), "Unable to load vault pepper");

    ::setenv("GWPP_KEY_MATERIAL", first.c_str(), 1);
    Result<EVP_PKEY*> public_key = app_public_key();
    Result<EVP_PKEY*> private_key = app_private_key();
    ASSERT_TRUE(public_key) << public_key.error();
    ASSERT_TRUE(private_key) << private_key.error();
    // 256 bytes are a 2048-bit modulus, and 294 bytes are the size of such a public key in DER
    // with the usual exponent 65537.
    EXPECT_EQ(modulus_bytes(*public_key), 256u);
    EXPECT_EQ(spki_der(*public_key)->size(), 294u);
    Result<SecretBytes> pepper = vault_pepper();
    ASSERT_TRUE(pepper);
    EXPECT_EQ(pepper->size(), 32u);
    EXPECT_EQ(*vault_pepper(), *pepper);

    // Kept for the run: a later change of the setting does not matter.
    ::setenv("GWPP_KEY_MATERIAL", (folder / "missing.json").c_str(), 1);
    // Compares the pointers, not the key contents: the same key object must come back although the
    // setting now names a missing file.
    EXPECT_EQ(*app_public_key(), *public_key);
}

} // namespace
} // namespace gwpp::vault_keys
