/*
 * Each test gets a fresh project root with a trash folder beside it and sends JSON actions to one
 * handler, whose state lives in the project, files and history members between calls. SetUp only
 * makes the folders: no root is open until openProject or a projectSet action has run.
 */
#pragma once
// A project folder on a temp folder, and the workspace actions run on it directly.

#include "base/tests/temp_folder.hpp"
#include "platform/headless/recording_file_manager.hpp"
#include "project/workspace_services.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace gwpp::testing {

class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // canonical resolves links in the temp path, so paths built from base can be compared with
        // resolved paths in replies.
        base = std::filesystem::canonical(folder.path()).string();
        root = base + "/proj";
        std::filesystem::create_directories(root);
        files.trashFolder = base + "/trash";
        std::filesystem::create_directories(files.trashFolder);
    }
    // The reply, or {"error": sentence}.
    nlohmann::json run(const std::string& action, nlohmann::json request = nlohmann::json::object(),
                       documents::CardRecords* cards = nullptr) {
        request["action"] = action;
        WorkspaceTools tools{files, cards, history};
        try {
            return WorkspaceServices::handle(project, action, request, tools);
        } catch (const std::exception& failure) {
            return {{"error", failure.what()}};
        }
    }
    // The reply is dropped, so a refusal here would show only in later actions.
    void openProject() { run("projectSet", {{"path", root}}); }
    std::string write(const std::string& relative, const std::string& bytes) {
        const std::string path = root + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeBytes(path, bytes);
        return path;
    }

    TempFolder folder;
    std::string base, root;
    project::ProjectRoots project;
    headless::RecordingFileManager files;
    // Not owned: a test that sets it must keep the store alive through its calls to run.
    project::LocalHistory* history = nullptr;
};

} // namespace gwpp::testing
