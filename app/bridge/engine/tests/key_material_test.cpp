/*
 * Checks how the engine's key material is created, kept and found, partly by locking and unlocking
 * text with the real engine of the build. Each file test works in its own temp folder and hands
 * the path to the engine through an environment variable. The other tests show that existing
 * entries are left alone and how the default path is chosen.
 */
#include "base/child_process.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/engine/engine_action.hpp"
#include "bridge/engine/key_material.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace gwpp::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Uses lstat, so a link is described itself rather than its target. The mask drops the file type
// bits; a path that cannot be examined gives 0, which matches none of the expected modes.
mode_t modeOf(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The real engine of the build, with the key material at path.
json runRealEngine(const std::string& command, const json& request, const std::string& path) {
    ::setenv(engine::key_material_variable, path.c_str(), 1);
    // The child inherits the variable when it starts, so it is needed only around the run and is
    // removed before the reply is read.
    auto bytes = engine::requestBytes(request);
    auto run =
        engine::runEngineProcess(std::string(GWPP_RESOURCES_DIR) + "/gwpp-engine", command, *bytes);
    ::unsetenv(engine::key_material_variable);
    // A refusal comes back as a JSON string holding the message, so callers tell success from
    // failure by is_object and is_string.
    auto reply = engine::engineReply(*run);
    return reply ? *reply : json(reply.error());
}

TEST(KeyMaterial, MadeOnceWhenAbsentAndTheEngineLocksWithIt) {
    TempFolder folder;
    const std::string path = folder.file("config/Inkhollow++/key-material.json");
    // True means the file was made now, false that something was already there. The two parent
    // folders do not exist yet and are created too.
    auto made = engine::ensureKeyMaterial(path);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(*made);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder.file("config/Inkhollow++")), 0700u);
    const json stored = json::parse(readBytes(path));
    // For a JSON string size() is 1, so 2, 4 and 8 also show that these are lists or objects with
    // that many entries.
    EXPECT_EQ(stored["pepper"].size(), 2u);
    EXPECT_EQ(stored["public_key"].size(), 4u);
    EXPECT_EQ(stored["private_key"].size(), 8u);

    const std::string before = readBytes(path);
    // New material here would make texts locked earlier impossible to open, as the last check of
    // this test shows.
    EXPECT_FALSE(*engine::ensureKeyMaterial(path));
    EXPECT_EQ(readBytes(path), before);

    const json locked = runRealEngine("lock", {{"text", "secret text"}, {"password", "pw"}}, path);
    ASSERT_TRUE(locked.is_object()) << locked.dump();
    const json unlocked =
        runRealEngine("unlock", {{"text", locked["text"]}, {"password", "pw"}}, path);
    EXPECT_EQ(unlocked["text"], "secret text") << unlocked.dump();
    // Fresh material for another user cannot open it.
    const std::string other = folder.file("other.json");
    // The password is the same, so the failure comes from the key material alone.
    ASSERT_TRUE(*engine::ensureKeyMaterial(other));
    EXPECT_TRUE(
        runRealEngine("unlock", {{"text", locked["text"]}, {"password", "pw"}}, other).is_string());
}

TEST(KeyMaterial, WhateverIsAtThePathIsNeverReplaced) {
    TempFolder folder;
    const std::string garbage = folder.file("garbage.json");
    writeBytes(garbage, "not key material");
    ::chmod(garbage.c_str(), 0); // unreadable to anyone but root; still never replaced
    // A check that follows links would call this path absent, and writing to it would create the
    // target. The target must still be missing at the end.
    const std::string dangling = folder.file("dangling.json");
    fs::create_symlink(folder.file("missing"), dangling);
    const std::string directory = folder.file("directory.json");
    fs::create_directory(directory);
    for (const auto& path : {garbage, dangling, directory}) {
        SCOPED_TRACE(path);
        auto made = engine::ensureKeyMaterial(path);
        ASSERT_TRUE(made.ok());
        EXPECT_FALSE(*made);
    }
    EXPECT_EQ(readBytes(garbage), "not key material");
    EXPECT_FALSE(fs::exists(folder.file("missing")));
    EXPECT_TRUE(fs::is_empty(directory));
}

TEST(KeyMaterial, PathFromTheVariableElseTheConfigurationFolder) {
    ::setenv(engine::key_material_variable, "/given/key.json", 1);
    // The variable wins and is used as it stands; the folder and file name are added only to the
    // configuration folder.
    EXPECT_EQ(engine::keyMaterialPath(), "/given/key.json");
    ::unsetenv(engine::key_material_variable);
    ::setenv("XDG_CONFIG_HOME", "/config", 1);
    EXPECT_EQ(engine::keyMaterialPath(), "/config/Inkhollow++/key-material.json");
}

} // namespace
} // namespace gwpp::testing
