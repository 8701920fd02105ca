/*
 * Shows the editor page in a GTK window and turns WebKit's asynchronous calls into blocking ones
 * for the tests. The constructor opens the window, but the page comes only with load. Messages the
 * page posts to the "native" handler are stored in received_ and passed to answer_, whose result
 * goes back to the page. load, evaluate and probeColours start an operation, then turn the main
 * loop in waitFor until a callback sets a flag. The callbacks run inside that loop, so the shared
 * state needs no lock.
 */
#include "page_host.hpp"

#include <cairo.h>
#include <set>

namespace page_test {

PageHost::PageHost(int width, int height, std::function<Answer(const nlohmann::json&)> answer)
    : answer_(std::move(answer)) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The handler is in place before the view exists, so the page's first script can already post.
    // The name must match the detail in the signal name below.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "native",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::native", G_CALLBACK(onMessage),
                     this);
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                        "is-ephemeral", TRUE, nullptr));
    // The view holds its own reference to the manager.
    g_object_unref(content);
    g_signal_connect(web_, "load-changed", G_CALLBACK(onLoad), this);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_));
    gtk_widget_show_all(window_);
}

PageHost::~PageHost() {
    // Both objects hold a raw pointer to this host, so they are disconnected before the window is
    // destroyed, as teardown can still emit signals.
    g_signal_handlers_disconnect_by_data(web_, this);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_);
    g_signal_handlers_disconnect_by_data(content, this);
    gtk_widget_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

gboolean PageHost::onMessage(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
    auto* host = static_cast<PageHost*>(self);
    char* text = jsc_value_to_json(value, 0);
    // Parsing without exceptions, as none may pass through the C code that calls this. Bad JSON
    // gives a discarded value.
    nlohmann::json message = nlohmann::json::parse(text ? text : "null", nullptr, false);
    g_free(text);
    // Recorded before it is answered, so a waiting test can see a message whose reply the page has
    // not yet handled.
    host->received_.push_back(message);
    Answer answer = host->answer_(message);
    if (answer.value) {
        JSCValue* result =
            jsc_value_new_from_json(jsc_value_get_context(value), answer.value->dump().c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
    } else {
        webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
    }
    // Tells WebKit that the reply is taken care of here.
    return TRUE;
}

void PageHost::onLoad(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<PageHost*>(self)->loaded_ = true;
}

bool PageHost::load() {
    gchar* uri = g_filename_to_uri(GWPP_RESOURCES_DIR "/index.html", nullptr, nullptr);
    webkit_web_view_load_uri(web_, uri);
    g_free(uri);
    return waitFor([this] { return loaded_; });
}

bool PageHost::waitFor(const std::function<bool()>& condition, double seconds) {
    // A short tick keeps the loop turning while it waits for the condition.
    guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // A condition that already holds returns without turning the loop. It may itself call evaluate
    // or probeColours, which wait in a nested loop with their own tick and deadline.
    bool met = condition();
    while (!met && g_get_monotonic_time() < deadline) {
        // Blocks until some source fires; the tick caps that at about 20 ms, so the deadline is
        // looked at in time.
        g_main_context_iteration(nullptr, TRUE);
        met = condition();
    }
    g_source_remove(tick);
    return met;
}

void PageHost::run(const std::string& script) {
    // Without a callback the result is dropped, and the script may not have run yet on return.
    webkit_web_view_evaluate_javascript(web_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

std::string PageHost::evaluate(const std::string& expression) {
    struct Outcome {
        bool done = false;
        std::string text;
    } outcome;
    webkit_web_view_evaluate_javascript(
        web_, expression.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, nullptr);
            // A failed script gives no value: the text stays empty, and done is still set so that
            // the wait ends.
            if (value) {
                char* text = jsc_value_to_string(value);
                out->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            out->done = true;
        },
        &outcome);
    waitFor([&outcome] { return outcome.done; });
    return outcome.text;
}

// Samples as the application's render probe does: 64 pixels wide, a 6 x 6 grid.
static int distinctColours(cairo_surface_t* shot) {
    const int width = cairo_image_surface_get_width(shot);
    const int height = cairo_image_surface_get_height(shot);
    if (width < 1 || height < 1) return 0;
    const int w = 64;
    // A 1220 x 780 shot becomes 64 x 41. A very wide one still gets a row.
    const int h = std::max(1, static_cast<int>(height * 64.0 / width + 0.5));
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(small);
    // The scale must be set before the source, which is fixed to the coordinates in force at that
    // moment.
    cairo_scale(cr, static_cast<double>(w) / width, static_cast<double>(h) / height);
    cairo_set_source_surface(cr, shot, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(small);
    const unsigned char* data = cairo_image_surface_get_data(small);
    const int stride = cairo_image_surface_get_stride(small);
    std::set<uint32_t> keys;
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 6; ++i) {
            // Points near the middle of each cell: with a width of 64, x takes 5, 15, 26, 37, 47
            // and 58.
            const int x = std::min(w / 12 + (i * w) / 6, w - 1);
            const int y = std::min(h / 12 + (j * h) / 6, h - 1);
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
            // Drops the alpha byte, so that only the colour counts.
            keys.insert(pixel & 0xffffffu);
        }
    }
    cairo_surface_destroy(small);
    return static_cast<int>(keys.size());
}

int PageHost::probeColours() {
    struct Outcome {
        bool done = false;
        int colours = 0;
    } outcome;
    webkit_web_view_get_snapshot(
        web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            cairo_surface_t* shot =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (shot) {
                out->colours = distinctColours(shot);
                cairo_surface_destroy(shot);
            }
            out->done = true;
        },
        &outcome);
    waitFor([&outcome] { return outcome.done; });
    return outcome.colours;
}

std::vector<std::string> PageHost::actions() const {
    std::vector<std::string> names;
    for (const auto& message : received_) {
        // A message without a text action is kept as "?", so positions match received_.
        names.push_back(message.is_object() && message.contains("action") &&
                                message["action"].is_string()
                            ? message["action"].get<std::string>()
                            : std::string("?"));
    }
    return names;
}

} // namespace page_test
