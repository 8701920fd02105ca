/*
 * Loads the whole file into values_ at construction and serves get() from there; set() and
 * remove() change the cache and arm a timer whose flush() rewrites the whole file. The destructor
 * cancels that timer and flushes what is left.
 */
#include "platform/json_file_defaults.hpp"

#include "base/private_file.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

namespace gwpp::platform {

JsonFileDefaults::JsonFileDefaults(std::string path, MainQueue& main)
    : path_(std::move(path)), main_(main) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // defaults start empty.
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_object()) values_ = std::move(parsed);
}

JsonFileDefaults::~JsonFileDefaults() {
    if (pendingWrite_) main_.cancel(pendingWrite_);
    flush();
}

std::optional<nlohmann::json> JsonFileDefaults::get(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

void JsonFileDefaults::set(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    scheduleWrite();
}

void JsonFileDefaults::remove(const std::string& key) {
    if (values_.erase(key) > 0) scheduleWrite();
}

void JsonFileDefaults::scheduleWrite() {
    dirty_ = true;
    // Changes made while a timer is armed share its write: made at 0 s and 0.3 s, both are saved
    // at 0.5 s.
    if (pendingWrite_) return;
    pendingWrite_ = main_.after(defaults_write_delay_seconds, [this] {
        pendingWrite_ = 0;
        if (auto reason = flush(); !reason.empty())
            std::cerr << "Could not save the preferences: " << reason << '\n';
    });
}

std::string JsonFileDefaults::flush() {
    if (!dirty_) return {};
    const auto slash = path_.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !base::makePrivateFolder(path_.substr(0, slash)))
        return "The preferences folder could not be created.";
    auto reason = base::writePrivateFile(path_, values_.dump());
    // A failed write stays dirty, so the next flush() tries again.
    if (reason.empty()) dirty_ = false;
    return reason;
}

} // namespace gwpp::platform
