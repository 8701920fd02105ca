// The status item on a session bus of its own: none while no StatusNotifierWatcher runs; when
// a watcher starts, the item registers with it and exports its menu over dbusmenu.

#include "gui_fixture.hpp"
#include "platform/gtk/status_item.hpp"

#include <gio/gio.h>

namespace gwpp {
namespace {

// Plays both desktop roles, watcher and host, inside the test process and compares what the
// application exports over D-Bus with expected texts. The watcher records the sender and path of a
// registration; the reader uses these two strings to ask for the title, then the menu's object
// path, then the menu layout, one call after another. Both share the main loop with the
// application, so nothing here may block while it waits for the item's reply. The reader must not
// start before a registration is recorded, because it has no address until then.
constexpr const char* watcher_xml = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)XML";

// A watcher that keeps where the one item that registers lives.
struct TestWatcher {
    // Stays empty until an item registers; the test takes a non-empty name as the sign of
    // registration.
    std::string itemName; // the item's bus name
    std::string itemPath; // its object path
    GDBusNodeInfo* info = nullptr;
    guint owner = 0;
    guint registration = 0;

    void start() {
        info = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
        // The object is exported from the bus-acquired callback, which runs before the name is
        // requested, so a client that sees the name appear already finds the object behind it. The
        // callback gets this watcher as a plain pointer, so the watcher must not move or end while
        // the name is owned.
        owner = g_bus_own_name(
            G_BUS_TYPE_SESSION, gtk::status_watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection* bus, const char*, gpointer self) {
                static_cast<TestWatcher*>(self)->exportOn(bus);
            },
            nullptr, nullptr, this, nullptr);
    }
    void exportOn(GDBusConnection* bus) {
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                GVariant* parameters, GDBusMethodInvocation* call, gpointer self) {
                auto* watcher = static_cast<TestWatcher*>(self);
                if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
                    const char* service = nullptr;
                    // The text is borrowed from the parameters, not copied, so it is valid only
                    // during this call; the assignment to itemPath makes the lasting copy.
                    g_variant_get(parameters, "(&s)", &service);
                    // An item names itself by its path or by its bus name.
                    watcher->itemName = sender;
                    // A service of "/menu/item" is taken as the path itself; one such as ":1.5" is
                    // a bus name, so the path falls back to "/StatusNotifierItem". The bus name
                    // comes from the sender in both cases.
                    watcher->itemPath = service[0] == '/' ? service : "/StatusNotifierItem";
                }
                // The host method is answered too, though nothing is stored for it: a caller
                // without a reply would wait for its timeout. Null means an empty result, which
                // fits methods without out arguments.
                g_dbus_method_invocation_return_value(call, nullptr);
            },
            +[](GDBusConnection*, const char*, const char*, const char*, const char* property,
                GError**, gpointer self) -> GVariant* {
                auto* watcher = static_cast<TestWatcher*>(self);
                if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
                    return g_variant_new_boolean(TRUE);
                if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
                // The property left over is the item list. The strings are copied into the
                // variant, so the local array may go away, and a length of 0 gives an empty list
                // rather than a list with one empty name.
                const char* items[] = {watcher->itemName.c_str(), nullptr};
                return g_variant_new_strv(items, watcher->itemName.empty() ? 0 : 1);
            },
            nullptr,
            {}};
        registration = g_dbus_connection_register_object(
            bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
    }
    // Both values are still zero or null when start() never ran, so a test that stops early can
    // destroy the watcher.
    ~TestWatcher() {
        if (owner) g_bus_unown_name(owner);
        if (info) g_dbus_node_info_unref(info);
    }
};

// Every label of the exported menu, depth first.
void collectLabels(GVariant* item, std::vector<std::string>& labels) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    // A layout item is an id, a property dictionary and an array of children. The @ forms hand out
    // new references, which is why both are released at the end.
    g_variant_get(item, "(i@a{sv}@av)", &id, &properties, &children);
    const char* label = nullptr;
    // An item without a string label, such as a separator, adds nothing, but its children are
    // still visited. The label is borrowed from the properties and must be copied into the vector
    // before they are released.
    if (g_variant_lookup(properties, "label", "&s", &label)) labels.emplace_back(label);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // A child arrives wrapped in a variant, so it takes two steps to reach the layout item,
        // and both references have to be dropped.
        GVariant* child = g_variant_get_variant(boxed);
        collectLabels(child, labels);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
}

// What the item exports, read the way a host reads it. The calls are asynchronous: the item
// answers from this same main loop.
struct ItemReader {
    const TestWatcher* watcher = nullptr;
    std::string title;
    std::vector<std::string> labels;
    bool done = false;

    // Sends one call to the registered item with a timeout of 5000 milliseconds. The callback
    // receives this reader as a plain pointer, so the reader must outlive the pending call.
    void call(const std::string& path, const char* interface, const char* method,
              GVariant* parameters, GAsyncReadyCallback then) {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        g_dbus_connection_call(bus, watcher->itemName.c_str(), path.c_str(), interface, method,
                               parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, then,
                               this);
        g_object_unref(bus);
    }
    static GVariant* finish(GObject* source, GAsyncResult* result) {
        return g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    }
    // Unwraps the reply of a property Get and consumes it. A failed call, seen as null, gives an
    // empty string. Object paths are accepted beside strings because the Menu property is a path.
    static std::string text(GVariant* reply) {
        if (!reply) return "";
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        std::string value = g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING) ||
                                    g_variant_is_of_type(boxed, G_VARIANT_TYPE_OBJECT_PATH)
                                ? g_variant_get_string(boxed, nullptr)
                                : "";
        g_variant_unref(boxed);
        g_variant_unref(reply);
        return value;
    }
    void getProperty(const char* name, GAsyncReadyCallback then) {
        call(watcher->itemPath, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), then);
    }
    // Each step is started from the callback of the one before: the layout can be asked for only
    // once the Menu property has told its path.
    void start() {
        getProperty(
            "Title", +[](GObject* source, GAsyncResult* result, gpointer self) {
                auto* reader = static_cast<ItemReader*>(self);
                reader->title = text(finish(source, result));
                reader->getProperty(
                    "Menu", +[](GObject* source, GAsyncResult* result, gpointer self) {
                        auto* reader = static_cast<ItemReader*>(self);
                        const char* none[] = {nullptr};
                        reader->call(
                            text(finish(source, result)), "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, -1, none),
                            +[](GObject* source, GAsyncResult* result, gpointer self) {
                                auto* reader = static_cast<ItemReader*>(self);
                                if (GVariant* reply = finish(source, result)) {
                                    guint revision = 0;
                                    GVariant* layout = nullptr;
                                    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
                                    collectLabels(layout, reader->labels);
                                    g_variant_unref(layout);
                                    g_variant_unref(reply);
                                }
                                // Set also when the layout call failed, so that the waiting step
                                // ends and the label checks report the failure.
                                reader->done = true;
                            });
                    });
            });
    }
};

class StatusItemGui : public testing::GuiFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeRoot("gwpp-status-gui-"));
        application = std::make_unique<gtk::GtkPlatformApplication>(GWPP_RESOURCES);
        app = std::make_shared<App>(*application, defaults, (root / "session.json").string());
        application->setDelegate(*app);
    }
};

TEST_F(StatusItemGui, AppearsWhenAWatcherStartsAndExportsItsMenu) {
    TestWatcher watcher;
    ItemReader reader;
    reader.watcher = &watcher;
    gint64 waitUntil = 0;
    // The one second (1'000'000 microseconds) is counted from the moment the page is ready, not
    // from the start of the test. The watcher and the reader are declared before the steps because
    // the callbacks keep pointers to them.
    runSteps({
        {"the first window", [&] { return editor() && editor()->pageReady; },
         [&] { waitUntil = g_get_monotonic_time() + 1'000'000; }},
        {"a while without a watcher", [&] { return g_get_monotonic_time() > waitUntil; },
         [&] {
             EXPECT_TRUE(watcher.itemName.empty()) << "no item without a watcher";
             watcher.start();
         }},
        {"the item registers", [&] { return !watcher.itemName.empty(); }, [&] { reader.start(); }},
        {"its menu is read", [&] { return reader.done; }},
    });
    const auto& labels = reader.labels;
    EXPECT_EQ(reader.title, "Glyphwick++");
    // The labels are looked up one by one, so their order and further menu entries do not matter.
    for (const char* expected : {"Open Glyphwick++", "Show All Editor Windows", "Quick Capture…",
                                 "Recent Files", "No Recent Files", "Quit Glyphwick++"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
}

} // namespace
} // namespace gwpp
