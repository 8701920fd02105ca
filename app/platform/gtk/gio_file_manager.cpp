/*
 * Moves items to the Trash with a blocking GIO call and shows items through an asynchronous D-Bus
 * call. Without a session bus, or when the call fails, reveal() falls back to opening the parent
 * folder.
 */
#include "platform/gtk/gio_file_manager.hpp"

#include <gio/gio.h>

namespace gwpp::gtk {

namespace {

constexpr int show_items_timeout_ms = 5000;

void openParentFolder(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFile* parent = g_file_get_parent(file);
    // The root folder has no parent, so it is opened itself.
    char* uri = g_file_get_uri(parent != nullptr ? parent : file);
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    if (parent != nullptr) g_object_unref(parent);
    g_object_unref(file);
}

// Owns the path copied by reveal() and deletes it on either outcome.
void showItemsAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* path = static_cast<std::string*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) {
        // No file manager offers the service: the folder itself is the next best view.
        g_error_free(error);
        openParentFolder(*path);
    }
    delete path;
}

} // namespace

Result<std::optional<std::string>> GioFileManager::moveToTrash(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!trashed) {
        // The message is copied into the failure before the error that holds it is freed.
        Failure failure{error != nullptr ? error->message
                                         : "The file couldn’t be moved to the Trash.",
                        "GIO", 1};
        if (error != nullptr) g_error_free(error);
        return failure;
    }
    // GIO does not say where in the Trash the item went.
    return std::optional<std::string>();
}

void GioFileManager::reveal(const std::string& path) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        openParentFolder(path);
        return;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    const char* uris[] = {uri, nullptr};
    // The call returns before the answer comes, so the path travels as a heap copy that outlives
    // the caller's string. "^as" copies the URIs into the variant, which lets uri be freed right
    // away, and the pending call keeps its own reference to the bus.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           show_items_timeout_ms, nullptr, showItemsAnswered,
                           new std::string(path));
    g_free(uri);
    g_object_unref(file);
    g_object_unref(bus);
}

} // namespace gwpp::gtk
