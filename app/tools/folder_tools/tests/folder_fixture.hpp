#pragma once
// Trees on disk for the folder tools, failures injected into their system calls (the tests run
// as root, so permissions cannot make a folder unreadable), and a job runner that pumps the
// virtual main queue until the one reply is in.

#include "base/tests/temp_folder.hpp"
#include "platform/headless/virtual_main_queue.hpp"
#include "tools/folder_tools/folder_tools.hpp"
#include "tools/folder_tools/folder_walk.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace gwpp::testing {

namespace fs = std::filesystem;

// The walk's record of one path (throws, failing the test, when there is none).
inline const folder_tools::FolderFile& fileAt(const folder_tools::WalkResult& walked,
                                              const std::string& path) {
    for (const auto& file : walked.files)
        if (file.path() == path) return file;
    throw std::out_of_range("not walked: " + path);
}

// Fails openat2 (as an old kernel does) or the calls on chosen names.
// Safe for the parallel walks: the counts are atomic and the failing listings a locked set.
class InjectedCalls : public base::DirectoryCalls {
public:
    bool noOpenat2 = false;
    std::set<std::string> unopenable; // names whose openat fails with EACCES
    std::set<std::string> unlistable; // folders (by name) whose listing fails midway
    mutable std::atomic<int> openat2Calls = 0;
    mutable std::atomic<int> opens = 0;

    int openAt(int folder, const char* name, int flags) const override {
        ++opens;
        if (unopenable.contains(name)) return errno = EACCES, -1;
        return base::DirectoryCalls::openAt(folder, name, flags);
    }
    long openAt2(int folder, const char* path, const open_how& how) const override {
        ++openat2Calls;
        if (noOpenat2) return errno = ENOSYS, -1;
        const std::string text = path;
        for (const auto& name : unopenable)
            if (text == name || text.ends_with("/" + name)) return errno = EACCES, -1;
        return base::DirectoryCalls::openAt2(folder, path, how);
    }
    DIR* openStream(int fd) const override {
        DIR* stream = base::DirectoryCalls::openStream(fd);
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        const std::string path(target, n > 0 ? std::size_t(n) : 0);
        if (stream && std::any_of(unlistable.begin(), unlistable.end(),
                                  [&](auto& name) { return path.ends_with("/" + name); })) {
            const std::lock_guard guard(lock_);
            failing_.insert(stream);
        }
        return stream;
    }
    // A failing listing fails once: the walk then closes it, and its address may come back
    // for another folder.
    dirent* readEntry(DIR* stream) const override {
        {
            const std::lock_guard guard(lock_);
            if (failing_.erase(stream) > 0) return errno = EIO, nullptr;
        }
        return base::DirectoryCalls::readEntry(stream);
    }

private:
    mutable std::mutex lock_;
    mutable std::set<DIR*> failing_;
};

inline void makeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    writeBytes(path.string(), bytes);
}

inline int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct JobAnswer {
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
    int replies = 0;
};

// Sends one request; the answer fills in when the reply comes.
inline std::shared_ptr<JobAnswer> sendRequest(FolderTools& tools, const nlohmann::json& request,
                                              const void* owner = nullptr) {
    auto answer = std::make_shared<JobAnswer>();
    tools.handle(
        request.value("action", ""), request,
        [answer](auto value, auto error) {
            answer->value = std::move(value);
            answer->error = std::move(error);
            ++answer->replies;
        },
        owner);
    return answer;
}

// Pumps the main queue until `done` (or 20 s pass).
inline void pumpUntil(headless::VirtualMainQueue& main, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        main.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    main.runPending();
}

// Sends one request and waits for its reply.
inline JobAnswer runRequest(FolderTools& tools, headless::VirtualMainQueue& main,
                            const nlohmann::json& request) {
    const auto answer = sendRequest(tools, request);
    pumpUntil(main, [&] { return answer->replies > 0; });
    return *answer;
}

inline nlohmann::json scan(const std::string& job, const std::vector<std::string>& roots,
                           const std::string& mode) {
    return {{"action", "folderToolsScan"}, {"job", job}, {"roots", roots}, {"mode", mode}};
}

inline constexpr const char* job_a = "6f1c1b2e-8d7a-4c3b-9e5f-0a1b2c3d4e5f";
inline constexpr const char* job_b = "0b9a8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d";

} // namespace gwpp::testing
