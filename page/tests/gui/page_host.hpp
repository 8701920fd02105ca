#pragma once
// A real window with a web view showing the built editor page, and a native handler that records
// what the page posts and answers from a script of replies.

#include <functional>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace page_test {

// What the handler answers to one message: a value, or an error sentence.
struct Answer {
    std::optional<nlohmann::json> value;
    std::string error;
};

class PageHost {
public:
    PageHost(int width, int height, std::function<Answer(const nlohmann::json&)> answer);
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // Loads Resources/index.html and waits until it has finished loading.
    bool load();
    // Runs the main loop until the condition holds or the time is up.
    bool waitFor(const std::function<bool()>& condition, double seconds = 10.0);
    void run(const std::string& script);
    // The value of a script expression, as text ("" when it fails).
    std::string evaluate(const std::string& expression);
    // Distinct colours at the 6 x 6 sample points of a snapshot scaled to 64 pixels wide.
    int probeColours();

    const std::vector<nlohmann::json>& received() const { return received_; }
    std::vector<std::string> actions() const;

private:
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer self);
    static void onLoad(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    std::function<Answer(const nlohmann::json&)> answer_;
    std::vector<nlohmann::json> received_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_ = nullptr;
    bool loaded_ = false;
};

} // namespace page_test
