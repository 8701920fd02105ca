// The four commands through the engine program itself, as the application runs them.
#include "../vault_keys/key_material_fixture.hpp"
#include "crypto4/container.hpp"
#include "test_keys.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace gwpp {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One finished run: status is the exit code, or -1 if the process ended in another way, such as by
// a signal.
struct EngineRun {
    int status;
    std::string out;
    std::string err;
};

// Runs one command through the shell with the request as standard input, and key material named in
// an environment variable set for that run alone. Paths are put in single quotes, so they may hold
// blanks but no single quote. The request and output files have fixed names and are overwritten by
// the next run, which is why both outputs are read into the result straight away.
EngineRun engine(const testing::TempFolder& folder, const std::string& material,
                 const std::string& command, const std::string& request) {
    std::ofstream(folder / "request.json", std::ios::binary) << request;
    const std::string line = "GWPP_KEY_MATERIAL='" + material + "' '" GWPP_ENGINE_PATH "' " +
                             command + " < '" + (folder / "request.json") + "' > '" +
                             (folder / "out") + "' 2> '" + (folder / "err") + "'";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(folder / "out"),
            read_text(folder / "err")};
}

// The "text" member of a reply, enough for the texts these tests produce.
std::string text_member(const std::string& reply) {
    // 8 is the length of the marker "text":" with its quotes, so the scan starts at the first
    // character of the value. The reply must contain that member; check the exit status before
    // calling.
    const std::size_t at = reply.find("\"text\":\"") + 8;
    std::string out;
    for (std::size_t i = at; reply[i] != '"'; ++i) {
        if (reply[i] == '\\') {
            ++i;
            out += reply[i] == 'n' ? '\n' : reply[i];
        } else {
            out += reply[i];
        }
    }
    return out;
}

// Escapes newlines, quotes and backslashes only, so the text must hold no other control
// characters. Locked texts have many lines and would not be valid JSON without the newline case.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

TEST(EngineCommands, LockUnlockRecoverAndBatchEndToEnd) {
    testing::TempFolder folder;
    const std::string material = folder / "material.json";
    // The runs below share this one file, so unlock and recover find the keys that lock used.
    testing::make_key_material(material);

    // In these raw strings \n stays two characters, a JSON escape that the engine itself has to
    // decode.
    EngineRun locked =
        engine(folder, material, "lock",
               R"({"text":"hi\nthere","password":"pw","recovery":{"question":"Who?",)"
               R"("answer":"Me Myself"},"image_cards":[{"id":"a","position":1,)"
               R"("src":"data:image/png","width":2.5}]})");
    ASSERT_EQ(locked.status, 0) << locked.err;
    EXPECT_TRUE(locked.out.ends_with(R"(","engine":"vantor-crypto4"})")) << locked.out;
    const std::string text = text_member(locked.out);

    // The locked text is decoded from the first reply and encoded again here, so this also covers
    // the way through the JSON on both sides.
    EngineRun unlocked = engine(folder, material, "unlock",
                                "{\"text\":" + json_string(text) + ",\"password\":\"pw\"}");
    ASSERT_EQ(unlocked.status, 0) << unlocked.err;
    // Compared character for character, so the order of the members and the form of the numbers (1
    // and 2.5) are part of what the test holds fixed.
    EXPECT_EQ(unlocked.out, R"({"text":"hi\nthere","image_cards":[{"id":"a","position":1,)"
                            R"("src":"data:image/png","width":2.5}],"has_bundle":true,)"
                            R"("engine":"vantor-crypto4"})");

    // recover takes an array of text and answer, not an object. The answer was set as "Me Myself"
    // and is given as "me myself": letter case doesn't count here.
    EngineRun recovered =
        engine(folder, material, "recover", "[" + json_string(text) + ",\"me myself\"]");
    ASSERT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(recovered.out, unlocked.out);

    // Differs from the password only in the case of one letter, which is enough to be refused,
    // unlike with the recovery answer.
    EngineRun wrong = engine(folder, material, "unlock",
                             "{\"text\":" + json_string(text) + ",\"password\":\"pW\"}");
    EXPECT_EQ(wrong.status, 1);
    // A failure leaves standard output empty; the sentence goes to standard error with no newline
    // after it.
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "Incorrect password or corrupted locked file.");

    const fs::path docs = fs::canonical(folder.path()) / "docs";
    fs::create_directory(docs);
    std::ofstream(docs / "a.txt") << "alpha";
    // The extra member "unknown" has to be ignored rather than make the request fail.
    EngineRun batch = engine(folder, material, "batch",
                             "{\"folder\":" + json_string(docs.string()) +
                                 ",\"mode\":\"lock\",\"password\":\"pw\",\"paths\":[" +
                                 json_string((docs / "a.txt").string()) + "],\"unknown\":1}");
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The number of threads depends on the machine, so the reply is checked up to that number here
    // and from updated_files to its end below.
    EXPECT_TRUE(batch.out.starts_with("{\"folder\":" + json_string(docs.string()) +
                                      ",\"mode\":\"lock\",\"processed\":1,\"skipped\":0,"
                                      "\"failed\":0,\"engine\":\"Vantor Multi-Core (Braid + "
                                      "Zeroize)\",\"threads\":"))
        << batch.out;
    EXPECT_TRUE(batch.out.ends_with(
        ",\"updated_files\":[{\"path\":" + json_string((docs / "a.txt").string()) +
        ",\"locked\":true}],\"first_error\":null}"))
        << batch.out;
}

TEST(EngineCommands, MissingOrBrokenKeyMaterialGivesItsSentence) {
    testing::TempFolder folder;
    const std::string missing = folder / "missing.json";
    const auto& key = testing::test_key(2048);
    struct Row {
        const char* name;
        std::string command;
        std::string request;
        std::string error;
    };
    crypto4::LockedFileHeader header;
    // A wrapped key of 256 bytes, the size a 2048-bit RSA key gives, filled with a dummy value. It
    // only has to look right, since the run must stop before anything is unwrapped.
    header.wrapped_key.assign(256, 1);
    std::vector<unsigned char> container = crypto4::encode_header(header);
    // Adds a body of 48 zero bytes, so that the container is taken for a locked file and unlock
    // gets as far as asking for the private key.
    container.resize(container.size() + 48);
    // The doubled backslash puts the JSON escape \n into the string, because this text is pasted
    // into the request without going through json_string.
    const std::string locked_text = "-----BEGIN GLYPHWICK++ VAVODU+4 LOCKED FILE-----\\n" +
                                    base64::encode(container) +
                                    "\\n-----END GLYPHWICK++ VAVODU+4 LOCKED FILE-----";
    // The rows show which key each command asks for first. Locking to a personal key doesn't need
    // the app public key, so there the pepper is the first thing found missing.
    const Row rows[] = {
        {"lock", "lock", R"({"text":"x","password":"p"})", "Unable to load app public key"},
        {"lock to a personal key", "lock",
         R"({"text":"x","password":"p","personal_key":{"spki_b64":")" + key.spki_b64() + "\"}}",
         "Unable to load vault pepper"},
        {"unlock", "unlock", "{\"text\":\"" + locked_text + "\",\"password\":\"p\"}",
         "Unable to load app private key"},
    };
    for (const Row& row : rows) {
        EngineRun run = engine(folder, missing, row.command, row.request);
        EXPECT_EQ(run.status, 1) << row.name;
        EXPECT_EQ(run.err, row.error) << row.name;
    }

    // A batch without key material touches no file.
    const fs::path docs = fs::canonical(folder.path()) / "docs";
    fs::create_directory(docs);
    std::ofstream(docs / "a.txt") << "alpha";
    // A file rewritten with the same content would pass the text check, so the time of the last
    // write is compared too.
    const auto before = fs::last_write_time(docs / "a.txt");
    EngineRun batch = engine(folder, missing, "batch",
                             "{\"folder\":\"" + docs.string() +
                                 "\",\"mode\":\"lock\",\"password\":\"p\",\"paths\":[\"" +
                                 (docs / "a.txt").string() + "\"]}");
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, "Unable to load app public key");
    EXPECT_EQ(read_text(docs / "a.txt"), "alpha");
    EXPECT_EQ(fs::last_write_time(docs / "a.txt"), before);

    // A stored fragment that is not base64 stops the engine before any reply.
    const std::string broken = folder / "broken.json";
    testing::make_key_material(broken);
    std::string json = read_text(broken);
    // The search text is 12 characters long, so this replaces the first character of the first
    // pepper fragment. '!' is not in the base64 alphabet. The search depends on the exact spacing
    // in the generated file.
    json[json.find("\"pepper\": [\"") + 12] = '!';
    std::ofstream(broken, std::ios::trunc) << json;
    EngineRun stopped = engine(folder, broken, "lock", R"({"text":"x","password":"p"})");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, "");
    EXPECT_TRUE(stopped.err.starts_with("valid vault shard: ")) << stopped.err;
}

} // namespace
} // namespace gwpp
