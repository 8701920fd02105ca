// Latency of the page's persist and persistDelta, from the request to its answer (chain, parse,
// merge, the snapshot of every window and the atomic write), against base::writePrivateFile of
// the bytes that save wrote, in the same folder. Runs alternate; prints medians and ratios.
// Usage: bench_session FOLDER WINDOWS DOCUMENTS RUNS

#include "base/private_file.hpp"
#include "platform/headless/headless_application.hpp"
#include "platform/headless/memory_defaults.hpp"
#include "shell/app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace gwpp;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// About 100 KiB of code-like text: quotes, tabs and line feeds, which the file escapes.
std::string documentText(int number) {
    std::string text;
    for (int line = 0; text.size() < 100 * 1024; ++line)
        text += "\tconst label" + std::to_string(line) + " = \"document " + std::to_string(number) +
                ", line " + std::to_string(line) + "\"; // more words on the line\n";
    return text.substr(0, 100 * 1024);
}

json document(int number, const std::string& text) {
    return {{"id", "doc-" + std::to_string(number)},
            {"name", "file" + std::to_string(number) + ".ts"},
            {"path", "/home/user/project/src/file" + std::to_string(number) + ".ts"},
            {"text", text},
            {"original", documentText(number)}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FOLDER WINDOWS DOCUMENTS RUNS\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int windowCount = std::atoi(argv[2]), documentCount = std::atoi(argv[3]),
              runs = std::atoi(argv[4]);
    const std::string store = folder + "/session.json", layout = folder + "/session-layout.json",
                      peer = folder + "/peer.json";

    headless::HeadlessApplication platform("/bundle/Resources");
    headless::MemoryDefaults defaults;
    auto app = std::make_shared<App>(platform, defaults, store);
    // Documents go round the windows; each window's page holds its own list.
    std::vector<json> sessions(static_cast<std::size_t>(windowCount),
                               json{{"docs", json::array()}});
    for (int n = 0; n < documentCount; ++n)
        sessions[static_cast<std::size_t>(n % windowCount)]["docs"].push_back(
            document(n, documentText(n)));
    std::vector<std::shared_ptr<EditorContext>> editors;
    for (int w = 0; w < windowCount; ++w) {
        sessions[static_cast<std::size_t>(w)]["active"] =
            sessions[static_cast<std::size_t>(w)]["docs"].at(0)["id"];
        editors.push_back(app->makeEditorWindow("WINDOW-" + std::to_string(w),
                                                sessions[static_cast<std::size_t>(w)]));
    }
    auto& web = static_cast<headless::HeadlessWebView&>(*editors.front()->web);
    // The page's request as it arrives: the session already JSON text.
    const auto request = [](const char* action, const json& session) {
        return json{{"action", action}, {"session", session.dump()}};
    };
    const auto ask = [&](json message) {
        auto answer = web.post(std::move(message));
        while (!answer->value && !answer->error) {
            app->recoveryIO.sync([] {});
            platform.queue.runPending();
        }
        if (answer->error) {
            std::fprintf(stderr, "save failed: %s\n", answer->error->c_str());
            std::exit(1);
        }
    };
    const auto timed = [](const std::function<void()>& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };

    json full = sessions.front();
    ask(request("persist", full)); // the generation a layout save needs
    // A layout change: the documents without content, another one active.
    json moved = {{"docs", json::array()}};
    for (const auto& entry : full["docs"])
        moved["docs"].push_back({{"id", entry["id"]}, {"name", entry["name"]}});
    // One document's text changed, the others without content, as the page sends a typed edit.
    json edited = moved;
    const auto& first = full["docs"].at(0);
    edited["docs"][0]["text"] = first["text"].get<std::string>() + "typed\n";

    struct Case {
        const char* name;
        const char* action;
        std::function<json(int)> session;
        std::string written;
    } cases[] = {
        {"persist", "persist",
         [&](int run) {
             json next = full;
             next["active"] =
                 next["docs"].at(static_cast<std::size_t>(run) % next["docs"].size())["id"];
             return next;
         },
         store},
        {"persistDelta layout", "persistDelta",
         [&](int run) {
             json next = moved;
             next["active"] =
                 next["docs"].at(static_cast<std::size_t>(run) % next["docs"].size())["id"];
             return next;
         },
         layout},
        {"persistDelta text", "persistDelta",
         [&](int run) {
             json next = edited;
             next["docs"][0]["text"] =
                 next["docs"][0]["text"].get<std::string>() + std::to_string(run);
             return next;
         },
         store},
    };
    std::printf("%d windows, %d documents of 100 KiB\n", windowCount, documentCount);
    std::string summary;
    for (auto& row : cases) {
        std::vector<double> ours, plain;
        std::size_t size = 0;
        for (int run = -1; run < runs; ++run) {
            json message = request(row.action, row.session(run + 1));
            const double mine = timed([&] { ask(std::move(message)); });
            const std::string bytes = readAll(row.written);
            size = bytes.size();
            const double theirs = timed([&] {
                if (const auto failure = base::writePrivateFile(peer, bytes); !failure.empty()) {
                    std::fprintf(stderr, "write failed: %s\n", failure.c_str());
                    std::exit(1);
                }
            });
            if (run < 0) continue; // warm-up
            ours.push_back(mine);
            plain.push_back(theirs);
        }
        const double a = median(ours), b = median(plain);
        std::printf("%s (%zu bytes): ours %.2f ms, atomic write %.2f ms, ratio %.2f\n", row.name,
                    size, a, b, a / b);
    }
    return 0;
}
