// The portal's global shortcuts against a stand-in portal on the test's own session bus: the
// session, the bound trigger, an activation with its token, and a new session for a new key.

#include "platform/gtk/portal_shortcuts.hpp"

#include <functional>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gwpp {
namespace {

// GDBus turns away calls that are not declared here or whose arguments do not fit, so call() can
// unpack them unchecked and take any method but CreateSession for BindShortcuts.
constexpr const char* portal_xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";
constexpr const char* session_xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// The "&s" borrows the text from the variant, and the return copies it. A missing key or a value
// of another type gives an empty string.
std::string stringOption(GVariant* options, const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) && value ? value : "";
}

// Answers CreateSession and BindShortcuts as the desktop portal does, through Response.
class StandInPortal {
public:
    // The object is registered before the name is asked for, so whoever sees the name can already
    // call it. The name is granted later, through the main loop, and owned then turns true.
    StandInPortal() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        portalInfo_ = g_dbus_node_info_new_for_xml(portal_xml, nullptr);
        sessionInfo_ = g_dbus_node_info_new_for_xml(session_xml, nullptr);
        // GDBus passes this object back as the last argument. The getter can answer 1 without
        // looking at the name, as version is the only property declared.
        static const GDBusInterfaceVTable vtable{
            +[](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                static_cast<StandInPortal*>(self)->call(sender, method, parameters, invocation);
            },
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                gpointer) -> GVariant* { return g_variant_new_uint32(1); },
            nullptr,
            {}};
        g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                          portalInfo_->interfaces[0], &vtable, this, nullptr,
                                          nullptr);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer self) {
                static_cast<StandInPortal*>(self)->owned = true;
            },
            nullptr, this, nullptr);
    }
    ~StandInPortal() {
        g_bus_unown_name(owner_);
        g_dbus_node_info_unref(portalInfo_);
        g_dbus_node_info_unref(sessionInfo_);
        g_object_unref(bus_);
    }

    // Sent to every listener on the bus, so the session path is all that tells a receiver whether
    // the key is its own. The 0 is the timestamp.
    void activate(const std::string& session, const char* id, const char* token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token));
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                      g_variant_new("(ost@a{sv})", session.c_str(), id, guint64(0),
                                                    g_variant_builder_end(&options)),
                                      nullptr);
    }

    bool owned = false;
    // The index is the order of creation, so sessions[1] is the session made for the second key.
    std::vector<std::string> sessions; // made, in order
    std::vector<std::string> closed;
    struct Bound {
        std::string session, id, description, trigger;
    };
    // One entry for each shortcut bound, over all sessions. Entries stay when their session is
    // closed.
    std::vector<Bound> bound;

private:
    // Turns a bus name into the form used in portal paths: the colon is skipped and dots become
    // underscores, so ":1.42" gives "1_42".
    static std::string senderPart(const char* sender) {
        std::string part = sender + 1;
        for (auto& c : part)
            if (c == '.') c = '_';
        return part;
    }
    // Goes to the caller alone. The 0 is the portal's code for success.
    void respond(const char* sender, const std::string& request, GVariant* results) {
        g_dbus_connection_emit_signal(bus_, sender, request.c_str(),
                                      "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(u@a{sv})", 0u, results), nullptr);
    }
    void call(const char* sender, const char* method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
        const std::string base = "/org/freedesktop/portal/desktop/";
        GVariant* options = nullptr;
        if (std::string(method) == "CreateSession") {
            g_variant_get(parameters, "(@a{sv})", &options);
        } else {
            const char* session = nullptr;
            GVariantIter* shortcuts = nullptr;
            const char* parent = nullptr;
            // The session and parent strings are borrowed from the parameters, while the iterator
            // and the options are owned and released below.
            g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &session, &shortcuts, &parent,
                          &options);
            const char* id = nullptr;
            GVariant* details = nullptr;
            // The loop call releases the details of each round itself, so there is no unref here.
            // Leaving the loop early would need one.
            while (g_variant_iter_loop(shortcuts, "(&s@a{sv})", &id, &details))
                bound.push_back({session, id, stringOption(details, "description"),
                                 stringOption(details, "preferred_trigger")});
            g_variant_iter_free(shortcuts);
        }
        // Built from the caller's own name and token, so the caller can work out the path and
        // listen before it calls. Sender ":1.42" with token "t" gives a path ending in
        // request/1_42/t.
        const std::string request =
            base + "request/" + senderPart(sender) + "/" + stringOption(options, "handle_token");
        // The method only returns the request's path. The outcome follows as a Response signal on
        // that path.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (std::string(method) == "CreateSession") {
            const std::string session = base + "session/" + senderPart(sender) + "/" +
                                        stringOption(options, "session_handle_token");
            sessions.push_back(session);
            // Registered before the handle is sent, so a Close on it finds an object.
            registerSession(session);
            g_variant_builder_add(&results, "{sv}", "session_handle",
                                  g_variant_new_string(session.c_str()));
        }
        // Released only here, because the session's token is still read from the options above.
        g_variant_unref(options);
        respond(sender, request, g_variant_builder_end(&results));
    }
    void registerSession(const std::string& path) {
        static const GDBusInterfaceVTable vtable{
            +[](GDBusConnection*, const char*, const char* path, const char*, const char*,
                GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
                // One handler serves all sessions, and the object path of the call tells which one
                // was closed.
                static_cast<StandInPortal*>(self)->closed.push_back(path);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        g_dbus_connection_register_object(bus_, path.c_str(), sessionInfo_->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
    }

    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* portalInfo_ = nullptr;
    GDBusNodeInfo* sessionInfo_ = nullptr;
    guint owner_ = 0;
};

// Portal and client share this thread and its main loop, so a blocking wait would keep either from
// answering. Each round runs one pending event at most and sleeps a millisecond, and after 20
// seconds it gives up with false.
bool runUntil(const std::function<bool()>& ready) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!ready()) {
        if (g_get_monotonic_time() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

TEST(PortalShortcuts, BindsThroughASessionAndHandsOnTheActivationToken) {
    // Declared before the shortcuts and so destroyed after them, which keeps the portal there
    // while they shut down.
    StandInPortal portal;
    // The name must be owned before the client starts, or its first call could find no portal.
    ASSERT_TRUE(runUntil([&] { return portal.owned; }));
    std::vector<std::string> tokens;
    gtk::PortalShortcuts shortcuts;
    const auto pressed = [&](const platform::Activation& activation) {
        tokens.push_back(activation.token);
    };
    shortcuts.bind("quickCapture", "Quick Capture", {"<Control><Alt>n"}, pressed);
    ASSERT_TRUE(runUntil([&] { return portal.bound.size() == 1; }));
    ASSERT_EQ(portal.sessions.size(), 1u);
    EXPECT_EQ(portal.bound[0].session, portal.sessions[0]);
    EXPECT_EQ(portal.bound[0].id, "quickCapture");
    EXPECT_EQ(portal.bound[0].description, "Quick Capture");
    // The GTK form "<Control><Alt>n" has to reach the portal in its own notation.
    EXPECT_EQ(portal.bound[0].trigger, "CTRL+ALT+n");

    // Another session's key is not ours; ours comes with its token.
    portal.activate("/org/freedesktop/portal/desktop/session/other/x", "quickCapture", "theirs");
    // Sent after the foreign signal on the same connection, and signals keep their order. So once
    // this token has arrived the other has been passed over, not merely delayed.
    portal.activate(portal.sessions[0], "quickCapture", "token-1");
    ASSERT_TRUE(runUntil([&] { return !tokens.empty(); }));
    EXPECT_EQ(tokens, std::vector<std::string>{"token-1"});

    // The same key again changes nothing; a new key closes the session and binds anew.
    shortcuts.bind("quickCapture", "Quick Capture", {"<Control><Alt>n"}, pressed);
    shortcuts.bind("quickCapture", "Quick Capture", {"<Control><Shift>j"}, pressed);
    // Exactly two are expected. Had the repeated key been bound again, the second entry would
    // belong to it and the trigger check below would fail.
    ASSERT_TRUE(runUntil([&] { return portal.bound.size() == 2 && !portal.closed.empty(); }));
    EXPECT_EQ(portal.closed, std::vector<std::string>{portal.sessions[0]});
    ASSERT_EQ(portal.sessions.size(), 2u);
    EXPECT_EQ(portal.bound[1].session, portal.sessions[1]);
    EXPECT_EQ(portal.bound[1].trigger, "CTRL+SHIFT+j");
}

} // namespace
} // namespace gwpp
