/*
 * Registers named shortcuts with the desktop portal over D-Bus without blocking on its answers.
 * bind() stores a binding and, if it changed, starts a chain: restart() checks the interface,
 * createSession() asks for a session, and bindShortcuts() sends the whole table to it. Later an
 * Activated signal looks up the shortcut by name and runs its handler. starting_ keeps two chains
 * from overlapping, and the cancellable keeps late replies from touching a destroyed object.
 */
#include "platform/gtk/portal_shortcuts.hpp"

#include <algorithm>
#include <cstdio>
#include <gio/gio.h>
#include <gtk/gtk.h>

namespace gwpp::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* no_portal_note =
    "glyphwick++: this desktop gives programs no global keys; to open Quick Capture from "
    "anywhere, bind a key to \"glyphwick++ --quick-capture\" in the desktop's keyboard settings";
constexpr const char* declined_note =
    "glyphwick++: the desktop did not give the Quick Capture key; \"glyphwick++ "
    "--quick-capture\" still opens the panel";

// One per request, owned by its signal subscription: unsubscribing releases it through the destroy
// callback.
struct Pending {
    std::function<void(unsigned, GVariant*)> answered;
    std::function<void(unsigned)> done; // forgets the subscription
    unsigned signal = 0;
};

// The object path of the request a call with this token makes.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    // The portal builds the path from the caller's bus name without the colon and with dots as
    // underscores: ":1.42" and token "gwpp1" end in "/request/1_42/gwpp1".
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

} // namespace

std::string portalTrigger(const std::string& accelerator) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    // A keyval of 0 means the accelerator did not parse, which gives an empty trigger.
    const char* key = keyval ? gdk_keyval_name(keyval) : nullptr;
    if (!key) return {};
    std::string trigger;
    // Modifiers come out in this fixed order whatever the input order: "<Super><Shift>space"
    // becomes "SHIFT+LOGO+space".
    if (modifiers & GDK_CONTROL_MASK) trigger += "CTRL+";
    if (modifiers & GDK_MOD1_MASK) trigger += "ALT+";
    if (modifiers & GDK_SHIFT_MASK) trigger += "SHIFT+";
    if (modifiers & (GDK_SUPER_MASK | GDK_MOD4_MASK)) trigger += "LOGO+";
    return trigger + key;
}

PortalShortcuts::PortalShortcuts() : cancel_(g_cancellable_new()) {}

PortalShortcuts::~PortalShortcuts() {
    // Cancelling comes first: pending calls then finish with a cancelled error, and their
    // callbacks return before they use this object.
    g_cancellable_cancel(cancel_);
    if (bus_) {
        // Walks a copy, so the loop does not depend on the member list staying unchanged while
        // subscriptions are removed.
        for (const unsigned signal : std::vector(responseSignals_))
            g_dbus_connection_signal_unsubscribe(bus_, signal);
        if (activatedSignal_) g_dbus_connection_signal_unsubscribe(bus_, activatedSignal_);
        g_object_unref(bus_);
    }
    g_object_unref(cancel_);
}

void PortalShortcuts::note(const char* text) {
    // One flag serves both messages, so an object prints at most one note in its life.
    if (noted_) return;
    noted_ = true;
    std::fprintf(stderr, "%s\n", text);
}

void PortalShortcuts::bind(const std::string& name, const std::string& label,
                           const std::vector<std::string>& accelerators,
                           platform::ShortcutPressed pressed) {
    // Only the first accelerator is used. With none, or an unreadable one, the binding is stored
    // but left out of what the portal is asked for.
    const std::string trigger = accelerators.empty() ? "" : portalTrigger(accelerators.front());
    auto& binding = bindings_[name];
    const bool changed = binding.trigger != trigger || binding.label != label;
    // The handler is replaced even when label and trigger are the same; that needs no new session,
    // as activated() looks it up at the time of the press.
    binding = {label, trigger, std::move(pressed)};
    if (changed) restart();
}

// A changed key needs a session of its own: a session binds its shortcuts once.
void PortalShortcuts::restart() {
    // A bind() during a start needs no second one: the table is read only after the session
    // exists, so the new entry is included. offered_ stays false once the interface proved absent.
    if (!offered_ || starting_) return;
    if (!bus_) {
        // The connection and the Activated subscription are made once and kept across sessions. If
        // the bus cannot be reached, the next changed binding tries again.
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus_) return note(no_portal_note);
        activatedSignal_ = g_dbus_connection_signal_subscribe(
            bus_, portal_name, shortcuts_interface, "Activated", portal_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters,
                gpointer self) { static_cast<PortalShortcuts*>(self)->activated(parameters); },
            this, nullptr);
    }
    if (!session_.empty()) {
        // Nobody waits for this reply. It is sent without the cancellable, so destroying the
        // object does not cancel it.
        g_dbus_connection_call(bus_, portal_name, session_.c_str(),
                               "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        session_.clear();
    }
    starting_ = true;
    // The interface's version says whether the desktop offers it at all.
    g_dbus_connection_call(
        bus_, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // Must come before `data` is used: after a cancel the object may be gone.
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            auto* self = static_cast<PortalShortcuts*>(data);
            if (!reply) {
                g_error_free(error);
                self->starting_ = false;
                self->offered_ = false;
                return self->note(no_portal_note);
            }
            g_variant_unref(reply);
            self->createSession();
        },
        this);
}

void PortalShortcuts::request(const char* method,
                              const std::function<GVariant*(const std::string&)>& arguments,
                              std::function<void(unsigned, GVariant*)> answered) {
    // Counting up gives each request its own token and so its own path; answers cannot be mixed
    // up.
    const std::string token = "gwpp" + std::to_string(++tokens_);
    auto* pending =
        new Pending{std::move(answered), [this](unsigned signal) { forgetResponse(signal); }};
    // Subscribed before the call, so that no answer can come first.
    pending->signal = g_dbus_connection_signal_subscribe(
        bus_, portal_name, "org.freedesktop.portal.Request", "Response",
        requestPath(bus_, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
        +[](GDBusConnection* bus, const char*, const char*, const char*, const char*,
            GVariant* parameters, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            guint32 response = 2;
            GVariant* results = nullptr;
            g_variant_get(parameters, "(u@a{sv})", &response, &results);
            // Copied out because unsubscribing releases `pending`, while the answer handler still
            // has to run. That handler comes last, since it may start the next request.
            const auto answered = pending->answered;
            const auto done = pending->done;
            const unsigned signal = pending->signal;
            done(signal);
            g_dbus_connection_signal_unsubscribe(bus, signal); // frees `pending`
            answered(response, results);
            g_variant_unref(results);
        },
        pending, +[](gpointer data) { delete static_cast<Pending*>(data); });
    responseSignals_.push_back(pending->signal);
    // A refused call never answers through the request: its failure ends the attempt.
    g_dbus_connection_call(
        bus_, portal_name, portal_path, shortcuts_interface, method, arguments(token),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // A reply only says that the call was accepted; the outcome comes through the Response
            // signal.
            if (reply) return g_variant_unref(reply);
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (cancelled) return;
            auto* self = static_cast<PortalShortcuts*>(data);
            // Clearing the flag lets a later changed binding try again.
            self->starting_ = false;
            self->note(declined_note);
        },
        this);
}

void PortalShortcuts::forgetResponse(unsigned signal) {
    std::erase(responseSignals_, signal);
}

void PortalShortcuts::createSession() {
    request(
        "CreateSession",
        [this](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            // request() has already raised the counter, so both tokens carry the same number:
            // "gwpp1" and "gwpp_session1".
            const std::string sessionToken = "gwpp_session" + std::to_string(tokens_);
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(sessionToken.c_str()));
            return g_variant_new("(a{sv})", &options);
        },
        [this](unsigned response, GVariant* results) {
            // Cleared before the shortcuts are sent. A binding that changes from here on closes
            // this session and starts another.
            starting_ = false;
            const char* handle = nullptr;
            // Response 0 means success. The handle points into `results`, so it is copied into
            // session_ before request() releases them.
            if (response == 0) g_variant_lookup(results, "session_handle", "&s", &handle);
            if (!handle) return note(declined_note);
            session_ = handle;
            bindShortcuts();
        });
}

void PortalShortcuts::bindShortcuts() {
    request(
        "BindShortcuts",
        [this](const std::string& token) {
            GVariantBuilder shortcuts;
            g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
            // Sends the full table each time, since a new session knows none of the earlier
            // shortcuts.
            for (const auto& [name, binding] : bindings_) {
                if (binding.trigger.empty()) continue;
                GVariantBuilder details;
                g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&details, "{sv}", "description",
                                      g_variant_new_string(binding.label.c_str()));
                g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                                      g_variant_new_string(binding.trigger.c_str()));
                g_variant_builder_add(&shortcuts, "(sa{sv})", name.c_str(), &details);
            }
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            return g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options);
        },
        [this](unsigned response, GVariant*) {
            // After a refusal the session stays open, and the next restart() closes it.
            if (response != 0) note(declined_note);
        });
}

void PortalShortcuts::activated(GVariant* parameters) {
    const char* session = nullptr;
    const char* id = nullptr;
    guint64 timestamp = 0;
    GVariant* options = nullptr;
    // The session and id strings are borrowed from `parameters`, but `options` is a reference to
    // release. The token is copied before that happens.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
    platform::Activation activation;
    const char* token = nullptr;
    if (g_variant_lookup(options, "activation_token", "&s", &token) && token)
        activation.token = token;
    g_variant_unref(options);
    // Drops presses that belong to a session already replaced; session_ is empty while a new one
    // is being made.
    if (session_ != session) return;
    const auto found = bindings_.find(id);
    if (found != bindings_.end() && found->second.pressed) found->second.pressed(activation);
}

} // namespace gwpp::gtk
