#pragma once
// Earlier versions of the user's documents, one JSON file per version in a folder per history
// key: <History>/<sha256 of the key>/<UUID>.json. State lives on the history queue only.

#include "project/saves_first.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace gwpp::project {

inline constexpr double history_spacing_seconds = 15.0;
inline constexpr std::size_t snapshots_per_key = 100;
inline constexpr const char* history_folder_name = "History";

struct HistoryClock {
    std::function<double()> monotonic; // seconds, for the spacing of unforced snapshots
    std::function<double()> wall;      // seconds since 1970, for "time"
    static HistoryClock system();
};

class LocalHistory {
public:
    // The store in `folder`; folders from `privateRoot` down to a key folder are kept 0700,
    // nothing above it is touched. privateRoot is folder itself or one of its parents.
    LocalHistory(std::string folder, std::string privateRoot,
                 HistoryClock clock = HistoryClock::system());
    // The store of the support folder: <support>/History, private from <support> down.
    static LocalHistory inSupportFolder();

    const std::string& folder() const { return folder_; }
    std::string keyFolder(const std::string& key) const;

    // Writes a snapshot unless the text is locked, an unforced one comes within 15 s of the
    // key's last, or the text is the key's last; after any save holding savesFirst() is
    // written. Throws AppError with the system's reason.
    void record(const std::string& key, const std::string& name, const std::string& text,
                bool force);
    // The key's folder, made as a snapshot would make it. Throws AppError with the system's reason.
    void makeKeyFolder(const std::string& key) const;
    // The key's snapshots, newest first; one unreadable or damaged file fails the listing.
    nlohmann::json list(const std::string& key) const;
    // Drops the key's snapshots; failures are not reported.
    void forget(const std::string& key);
    // Copies the old key's snapshots that the new key does not hold yet, keeping their modes and
    // modification times. Throws AppError.
    void carryOver(const std::string& oldKey, const std::string& newKey);
    // A snapshot's write waits while a document save holds this (shared by copies).
    SavesFirst& savesFirst() { return savesFirst_; }

private:
    struct Last {
        std::string hash;
        double monotonic = 0;
    };
    void makeStoreFolder(const std::string& folder) const;
    void prune(const std::string& keyFolder) const;

    std::string folder_;
    std::string privateRoot_;
    HistoryClock clock_;
    std::map<std::string, Last> last_;
    SavesFirst savesFirst_;
};

} // namespace gwpp::project
