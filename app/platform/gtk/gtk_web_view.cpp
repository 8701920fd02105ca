/*
 * Hosts one WebKit view and passes what happens in it to a delegate: script messages, navigation
 * decisions, finished and failed loads, and the end of the web process. The constructor installs
 * two bridge scripts and connects the signals, whose small lambdas forward to the methods below.
 * Once the view is marked detached, the delegate is no longer called and requests are refused.
 * Calls into the page are asynchronous and hold their own reference to the view, where they have a
 * completion. File drags are recognised by asking for their URI list first and are then handled
 * here instead of by the page.
 */
#include "platform/gtk/gtk_web_view.hpp"

#include "platform/gtk/bridge_scripts.hpp"
#include "platform/gtk/gtk_application.hpp"
#include "platform/gtk/message_json.hpp"
#include "platform/gtk/policy_stages.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace gwpp::gtk {

// About rgb(37, 28, 25), painted behind the page and where the page draws nothing.
static constexpr GdkRGBA under_page_colour{0.145, 0.11, 0.098, 1};
static constexpr const char* uri_list_target = "text/uri-list";

// Keeps the reply object until the one answer is given, and the message's own context, in
// which the reply value is made (a context of our own made the UI process abort under many
// large replies). The reference keeps that context for a queued handler's late answer.
// Not copyable, so each reference is released exactly once.
struct HeldReply {
    // Takes over one reference to each argument without adding its own, so the caller must pass
    // references it owns.
    HeldReply(WebKitScriptMessageReply* held, JSCContext* in) : reply(held), context(in) {}
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;
    ~HeldReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

// Without a GPU render node the web engine's default renderer draws through software GL and
// hands each frame over as a buffer; painting on the CPU is quicker there (the slowest typed keys
// wait about a third less).
static bool hasRenderNode() {
    std::error_code error;
    // With an error code given, a missing or unreadable folder yields no entries instead of
    // throwing, and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

// Without a world name the script runs among the page's own scripts; with one it runs in a
// separate script world that shares only the document. Either way it is added to every frame and
// runs before the page's scripts.
static void addScript(WebKitUserContentManager* content, const char* source, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

GtkFileDropWebView::GtkFileDropWebView(GtkPlatformApplication& application,
                                       platform::WebViewDelegate& delegate)
    : application_(application), delegate_(delegate) {
    // One content manager per view, so that a message always names its sender.
    content_ = webkit_user_content_manager_new();
    // The handler exists only in the bridge's script world, so page scripts cannot post to it
    // directly and need the relay.
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler_name,
                                                                           bridge_world);
    // The relay runs where the handler is visible, the shim among the page's own scripts.
    addScript(content_, bridge_relay_script, bridge_world);
    addScript(content_, bridge_shim_script, nullptr);
    // The part after "::" has to equal the registered handler name, or no message arrives.
    g_signal_connect(content_, "script-message-with-reply-received::native",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                         return static_cast<GtkFileDropWebView*>(self)->scriptMessage(value, reply);
                     }),
                     this);

    // Only a view made for automation can be one of the session's browsing contexts.
    view_ =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_,
                                "is-controlled-by-automation", application.automation(), nullptr));
    // A new widget has a floating reference. Sinking it makes this object an owner, so the view
    // outlives its removal from a container.
    g_object_ref_sink(view_);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (!hasRenderNode())
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view_), &under_page_colour);

    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return static_cast<GtkFileDropWebView*>(self)->decidePolicy(decision,
                                                                                     type);
                     }),
                     this);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         static_cast<GtkFileDropWebView*>(self)->loadChanged(event);
                     }),
                     this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
            auto* web = static_cast<GtkFileDropWebView*>(self);
            // Recorded even for a detached view, because isLoading and callAsyncFunction depend on
            // it.
            web->processEnded_ = true;
            if (!web->detached_) web->delegate_.webProcessTerminated(*web);
        }),
        this);
    g_signal_connect(view_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, char* uri, GError* error,
                                    gpointer self) -> gboolean {
                         // A failure at the "started" stage came before any content was committed,
                         // which loadFailed receives as provisional.
                         return static_cast<GtkFileDropWebView*>(self)->loadFailed(
                             event == WEBKIT_LOAD_STARTED, uri, error);
                     }),
                     this);
    // Closed from the session: the window closes as a user closes it (it is hidden), once the
    // session has its answer.
    if (application.automation())
        g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                             GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
                             if (!GTK_IS_WINDOW(top)) return;
                             // The idle source holds a reference to the window until it has run,
                             // so the window cannot be freed in between.
                             g_idle_add_full(
                                 G_PRIORITY_DEFAULT_IDLE,
                                 +[](gpointer window) -> gboolean {
                                     gtk_window_close(GTK_WINDOW(window));
                                     return G_SOURCE_REMOVE;
                                 },
                                 g_object_ref(top), g_object_unref);
                         }),
                         this);
    g_signal_connect(view_, "drag-motion",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, int, int, guint time,
                                    gpointer self) -> gboolean {
                         return static_cast<GtkFileDropWebView*>(self)->dragMotion(context, time);
                     }),
                     this);
    g_signal_connect(view_, "drag-drop",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, int, int, guint time,
                                    gpointer self) -> gboolean {
                         return static_cast<GtkFileDropWebView*>(self)->dragDrop(context, time);
                     }),
                     this);
    g_signal_connect(
        view_, "drag-data-received",
        G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data,
                       guint, guint time, gpointer self) {
            // Stops WebKit's own handler from also taking the data that was requested here; other
            // data still reaches it.
            if (static_cast<GtkFileDropWebView*>(self)->dragDataReceived(context, data, time))
                g_signal_stop_emission_by_name(widget, "drag-data-received");
        }),
        this);
}

GtkFileDropWebView::~GtkFileDropWebView() {
    application_.forget(this);
    if (dragContext_) g_object_unref(dragContext_);
    // An unfinished call can keep the view alive after this object is gone, so handlers that carry
    // this pointer must be removed before the references are dropped.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(content_, handler_name,
                                                                           bridge_world);
    g_object_unref(view_);
    g_object_unref(content_);
}

void GtkFileDropWebView::loadFile(const std::string& path, const std::string& readAccessFolder) {
    (void)readAccessFolder; // WebKitGTK gives file pages no narrower read scope to set
    // The conversion fails for a relative path; nothing is then loaded and no failure is reported.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), uri);
    g_free(uri);
}

// Passes no callback, so the script's result and its errors are dropped.
void GtkFileDropWebView::evaluateScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

namespace {
using AsyncDone = std::function<void(std::optional<std::string>, std::optional<std::string>)>;
}

// The completion holds its own reference to the view: the C++ object may go first.
void GtkFileDropWebView::callAsyncFunction(const std::string& body, AsyncDone done) {
    // A page whose process has ended cannot answer: say so at once, as a dead page's call fails
    // at once elsewhere, rather than leave the caller to its time limit.
    if (processEnded_) {
        // The failure is delivered through the main queue, not by calling the completion from
        // inside this function.
        application_.mainQueue().post(
            [done = std::move(done)] { done(std::nullopt, "The page's web process has ended."); });
        return;
    }
    // The completion travels through WebKit as a plain pointer. The callback takes it back into a
    // unique_ptr, which frees it on every path.
    auto* waiting = new AsyncDone(std::move(done));
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(g_object_ref(view_)), body.c_str(), static_cast<gssize>(body.size()),
        nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<AsyncDone> done(static_cast<AsyncDone*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            // Exactly one of the two gets a value: the result as JSON text, or the reason for the
            // failure.
            std::optional<std::string> json, reason;
            if (value) {
                char* text = jsc_value_to_json(value, 0);
                // A result that has no JSON form gives a null pointer and is reported as "null".
                json = text ? text : "null";
                g_free(text);
                g_object_unref(value);
            } else {
                reason = error ? error->message : "The page did not answer.";
            }
            if (error) g_error_free(error);
            // Drops the reference taken at the call, which may be the view's last one; the view is
            // not used after this.
            g_object_unref(source);
            (*done)(std::move(json), std::move(reason));
        },
        waiting);
}

// The picture, scaled with cairo to the asked width, in straight (not premultiplied) RGBA.
static std::optional<platform::RgbaImage> scaledPicture(cairo_surface_t* picture, int width) {
    cairo_surface_flush(picture);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_t* measure = cairo_create(picture);
    // The clip of a fresh context covers the whole surface, so this measures the picture without
    // assuming that it is an image surface.
    cairo_clip_extents(measure, &x1, &y1, &x2, &y2);
    cairo_destroy(measure);
    const double sourceWidth = x2 - x1, sourceHeight = y2 - y1;
    // Keeps a zero or tiny size out of the division below and refuses a width under 1.
    if (sourceWidth < 1 || sourceHeight < 1 || width < 1) return std::nullopt;
    const double scale = width / sourceWidth;
    // Rounded to the nearest pixel: 800 by 600 at width 200 has scale 0.25 and height 150. A flat
    // 2000 by 3 at width 100 would round 0.15 down to 0, so the height is held at 1.
    const int height = std::max(1, static_cast<int>(sourceHeight * scale + 0.5));
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(scaled);
    cairo_scale(cr, scale, scale);
    // The offset moves the picture's own top left corner to 0, 0 of the scaled image.
    cairo_set_source_surface(cr, picture, -x1, -y1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Drawing must be finished before the pixels are read directly from memory.
    cairo_surface_flush(scaled);
    platform::RgbaImage image{width, height, {}};
    // The width is widened first, so the product is computed in size_t and not in int.
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(scaled);
    // A row may be longer than width * 4 bytes, so reading steps by the stride while the output is
    // packed without gaps.
    const int stride = cairo_image_surface_get_stride(scaled);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb;
            // Cairo stores each pixel as one 32-bit number in the machine's byte order with alpha
            // on top, so shifts on the whole number give the right channels on any machine.
            std::memcpy(&argb, data + y * stride + x * 4, 4);
            const unsigned alpha = argb >> 24;
            // Undoes the multiplication by alpha, with rounding: value 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128. Fully transparent pixels become 0, which also avoids
            // dividing by zero, and the result is capped at 255.
            auto straight = [alpha](unsigned value) {
                return static_cast<unsigned char>(
                    alpha ? std::min(255u, (value * 255 + alpha / 2) / alpha) : 0);
            };
            unsigned char* out = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = static_cast<unsigned char>(alpha);
        }
    }
    cairo_surface_destroy(scaled);
    return image;
}

void GtkFileDropWebView::takeSnapshot(int width, platform::SnapshotDone done) {
    struct Waiting {
        int width;
        platform::SnapshotDone done;
    };
    // Captures only the part of the page that is visible. The view is referenced until the
    // callback runs, and the width and completion travel in a heap object that the callback frees.
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(g_object_ref(view_)), WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
            GError* error = nullptr;
            cairo_surface_t* picture =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            g_object_unref(source);
            if (!picture) {
                // The message is copied before the error that owns it is freed.
                const std::string reason = error ? error->message : "no picture";
                if (error) g_error_free(error);
                return waiting->done(std::nullopt, reason);
            }
            auto image = scaledPicture(picture, waiting->width);
            cairo_surface_destroy(picture);
            // A picture that could not be scaled arrives as an empty image without a reason.
            waiting->done(std::move(image), std::nullopt);
        },
        new Waiting{width, std::move(done)});
}

bool GtkFileDropWebView::isLoading() const {
    // WebKit still reports the load of a page whose process has ended as under way.
    return !processEnded_ && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view_));
}

void GtkFileDropWebView::stopLoading() {
    // A load stopped this way is reported as cancelled, which loadFailed does not pass on as a
    // failure.
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_));
}

// Runs the body as an async function without waiting for it; its result and a rejected promise go
// unnoticed. Use callAsyncFunction when the answer matters.
void GtkFileDropWebView::callAsyncScript(const std::string& body) {
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view_), body.c_str(),
                                                   static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool GtkFileDropWebView::scriptMessage(void* rawValue, void* rawReply) {
    auto* value = static_cast<JSCValue*>(rawValue);
    if (detached_) {
        // The page's promise is rejected at once, so it does not wait for an application that no
        // longer listens.
        webkit_script_message_reply_return_error_message(
            static_cast<WebKitScriptMessageReply*>(rawReply), "Invalid request");
        return true;
    }
    // Shared because the reply callback is a std::function, which must be copyable, while
    // HeldReply is not. The reply and context live until the last copy of the callback is gone.
    auto held = std::make_shared<HeldReply>(
        webkit_script_message_reply_ref(static_cast<WebKitScriptMessageReply*>(rawReply)),
        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));

    // The relay's text: its frame flag, then the page's message as JSON.
    platform::ScriptMessage message;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        const std::string_view posted = text ? text : "";
        // The first character is the flag: for the text 1{"a":1} the message comes from the main
        // frame and {"a":1} is parsed as its body. Any other first character means a subframe.
        message.fromMainFrame = posted.starts_with('1');
        // Empty text has no flag to cut off, so the body keeps its initial value. The parse must
        // come before the text is freed, because posted only points into it.
        if (!posted.empty()) message.body = parseMessageJson(posted.substr(1));
        g_free(text);
    }
    // The address comes from the view and not from the posted message, so the page's text has no
    // influence on it.
    if (const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_)))
        message.mainFrameURL = uri;

    // The delegate may answer during this call or later. An error rejects the page's promise;
    // otherwise a value is returned, even when there is no result.
    delegate_.scriptMessage(
        *this, std::move(message),
        [held](std::optional<nlohmann::json> result, std::optional<std::string> error) {
            if (error) {
                webkit_script_message_reply_return_error_message(held->reply, error->c_str());
                return;
            }
            // Without a result the page receives undefined. With one, this value is released and
            // replaced by a string that holds the JSON text.
            JSCValue* answer = jsc_value_new_undefined(held->context);
            if (result) {
                g_object_unref(answer);
                const auto text = replyJsonText(*result);
                answer = jsc_value_new_string(held->context, text.c_str());
            }
            webkit_script_message_reply_return_value(held->reply, answer);
            g_object_unref(answer);
        });
    return true;
}

// Returning true tells WebKit that the decision has been made here; false leaves it to WebKit's
// default. The request's URL and stage are reduced to what the delegate needs, and its answer
// becomes "use" or "ignore".
bool GtkFileDropWebView::decidePolicy(void* rawDecision, int type) {
    auto* decision = static_cast<WebKitPolicyDecision*>(rawDecision);
    if (detached_) {
        // A detached view refuses all navigation, so it cannot load anything new.
        webkit_policy_decision_ignore(decision);
        return true;
    }
    PolicyStage stage = PolicyStage::navigation;
    WebKitURIRequest* request = nullptr;
    bool mainResource = false;
    switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        stage = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? PolicyStage::newWindow
                                                                      : PolicyStage::navigation;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        request = webkit_navigation_action_get_request(action);
        break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        stage = PolicyStage::response;
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        request = webkit_response_policy_decision_get_request(response);
        // Only a response can be identified as the main frame's main resource; for the other
        // stages the flag stays false.
        mainResource = webkit_response_policy_decision_is_main_frame_main_resource(response);
        break;
    }
    default:
        return false;
    }
    std::optional<std::string> url;
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr) url = uri;
    const auto asked = navigationRequestAt(stage, url, mainResource);
    // When navigationRequestAt gives no request at this stage there is nothing to ask, and the
    // load goes on without the delegate.
    if (!asked || delegate_.decideNavigation(*this, *asked))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return true;
}

void GtkFileDropWebView::loadChanged(int event) {
    // Each load starts with a clear flag, so an earlier failure does not hide a later success.
    if (event == WEBKIT_LOAD_STARTED) loadFailed_ = false;
    // A failed or cancelled load also ends with "finished": only a real finish counts.
    if (event == WEBKIT_LOAD_FINISHED && !loadFailed_) {
        // Set for a detached view as well; only the notice to the delegate is held back.
        pageLoaded_ = true;
        if (!detached_) delegate_.pageFinishedLoading(*this);
    }
}

bool GtkFileDropWebView::loadFailed(bool provisional, const char* uri, void* rawError) {
    // Set before the kinds of failure are told apart, so a cancelled or refused load does not
    // count as finished either.
    loadFailed_ = true;
    auto* error = static_cast<GError*>(rawError);
    // Loads the navigation policy refused are not failures: the page stays as it was.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return true;
    // A main-frame file that cannot be read fails before its response, where files are
    // decided; it is still a file to open (its read reports the problem), not a page.
    if (detached_) return true;
    // The delegate is asked as it would be for a main-frame response. If it declines the
    // navigation, the matter ends here; if it allows it, the failure is reported below.
    if (provisional && uri && g_str_has_prefix(uri, "file:")) {
        const platform::NavigationRequest request{platform::FrameKind::main, true, uri};
        if (!delegate_.decideNavigation(*this, request)) return true;
    }
    // Shown by the application's own recovery, not WebKit's error page.
    delegate_.navigationFailed(*this, error ? error->message : "");
    return true;
}

// Looks for the URI list among the formats that the drag source offers. Each atom name is a new
// string and is freed before the function can return.
static bool offersURIList(GdkDragContext* context) {
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
        char* name = gdk_atom_name(GDK_POINTER_TO_ATOM(item->data));
        const bool match = g_strcmp0(name, uri_list_target) == 0;
        g_free(name);
        if (match) return true;
    }
    return false;
}

// Called for each movement of a drag. The first call for a new context resets the state and asks
// for the URI list; later calls only report the current state, which goes from pending to files or
// other when the data arrives.
bool GtkFileDropWebView::dragMotion(void* raw, unsigned time) {
    auto* context = static_cast<GdkDragContext*>(raw);
    if (context != dragContext_) {
        // Held, so that a later drag cannot come with the same address and pass for this one.
        if (dragContext_) g_object_unref(dragContext_);
        dragContext_ = g_object_ref(context);
        dragPaths_.clear();
        dropWaiting_ = false;
        probe_ = offersURIList(context) ? Probe::pending : Probe::other;
        if (probe_ == Probe::pending)
            gtk_drag_get_data(view_, context, gdk_atom_intern_static_string(uri_list_target), time);
    }
    switch (probe_) {
    case Probe::pending:
        // No action is offered while the content is unknown, but returning true keeps the drag
        // here instead of with the page.
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return true;
    case Probe::files:
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return true;
    default:
        // A drag without files is left to WebKit, so dragging text within the page works as usual.
        return false;
    }
}

bool GtkFileDropWebView::dragDrop(void* raw, unsigned time) {
    auto* context = static_cast<GdkDragContext*>(raw);
    if (context != dragContext_ || probe_ == Probe::other || probe_ == Probe::none) return false;
    if (probe_ == Probe::pending) {
        // The files are not known yet, so the drop is only noted; dragDataReceived completes it
        // and calls gtk_drag_finish.
        dropWaiting_ = true;
        return true;
    }
    if (openDroppedFiles_) openDroppedFiles_(dragPaths_);
    // Reports success without asking the source to delete its data, so the dropped files stay
    // where they are.
    gtk_drag_finish(context, TRUE, FALSE, time);
    // Ends the handling of this drag, so a repeated drop signal does not open the files twice.
    probe_ = Probe::none;
    return true;
}

bool GtkFileDropWebView::dragDataReceived(void* raw, void* rawData, unsigned time) {
    auto* context = static_cast<GdkDragContext*>(raw);
    // Data is taken only for the current drag and only once; the rest belongs to WebKit's own drag
    // handling.
    if (context != dragContext_ || probe_ != Probe::pending) return false;
    if (char** uris = gtk_selection_data_get_uris(static_cast<GtkSelectionData*>(rawData))) {
        for (char** uri = uris; *uri; ++uri) {
            if (char* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                dragPaths_.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    // A list without a local file turns the drag into one for the page, and later movements are
    // then left to WebKit.
    probe_ = dragPaths_.empty() ? Probe::other : Probe::files;
    if (dropWaiting_) {
        // Dropped before its data arrived: files are taken, anything else is given up.
        if (probe_ == Probe::files && openDroppedFiles_) openDroppedFiles_(dragPaths_);
        // A waiting drop has to be finished in either case, or the source would keep waiting;
        // success is reported only when files were found.
        gtk_drag_finish(context, probe_ == Probe::files, FALSE, time);
        probe_ = Probe::none;
    }
    return true;
}

void GtkFileDropWebView::runEditingCommand(platform::EditingCommand command) {
    // Every command other than cut and copy is treated as paste, so a new command needs its own
    // case here.
    const char* name = command == platform::EditingCommand::cut    ? WEBKIT_EDITING_COMMAND_CUT
                       : command == platform::EditingCommand::copy ? WEBKIT_EDITING_COMMAND_COPY
                                                                   : WEBKIT_EDITING_COMMAND_PASTE;
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view_), name);
}

} // namespace gwpp::gtk
