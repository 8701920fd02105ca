/*
 * Keeps the desktop's list of recent files in step with the documents that the application opens,
 * moves and deletes. Each operation first checks the user's setting and does nothing when it is
 * off. Paths are turned into file URIs, the key under which the desktop's manager stores entries,
 * and a path that cannot be converted is skipped.
 */
#include "platform/gtk/gtk_recent_documents.hpp"

#include <gtk/gtk.h>

namespace gwpp::gtk {

namespace {

// The user's "remember recent files" setting.
bool recentFilesEnabled() {
    // Stays TRUE when there are no settings to read, so recording is on by default.
    gboolean enabled = TRUE;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-recent-files-enabled", &enabled, nullptr);
    return enabled;
}

std::string uriOf(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// Folders are registered with their type: the manager would guess one from the name.
void addEntry(GtkRecentManager* manager, const std::string& uri, bool folder) {
    if (uri.empty()) return;
    if (!folder) {
        gtk_recent_manager_add_item(manager, uri.c_str());
        return;
    }
    GtkRecentData data{};
    data.mime_type = const_cast<gchar*>("inode/directory");
    data.app_name = const_cast<gchar*>(g_get_application_name());
    // The command line that other programs use to reopen the entry; they put the URI in place of
    // "%u".
    gchar* exec = g_strjoin(" ", g_get_prgname(), "%u", nullptr);
    data.app_exec = exec;
    gtk_recent_manager_add_full(manager, uri.c_str(), &data);
    g_free(exec);
}

} // namespace

void GtkRecentDocuments::add(const std::string& path, bool folder) {
    if (!recentFilesEnabled()) return;
    addEntry(gtk_recent_manager_get_default(), uriOf(path), folder);
}

void GtkRecentDocuments::move(const std::string& from, const std::string& to, bool folder) {
    if (!recentFilesEnabled()) return;
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    const std::string old = uriOf(from), now = uriOf(to);
    if (old.empty() || now.empty()) return;
    // The move fails when the old URI is not in the list; the new location is then added as a
    // fresh entry.
    if (!gtk_recent_manager_move_item(manager, old.c_str(), now.c_str(), nullptr))
        addEntry(manager, now, folder);
}

void GtkRecentDocuments::remove(const std::vector<std::string>& paths) {
    if (!recentFilesEnabled()) return;
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    for (const auto& path : paths)
        if (const auto uri = uriOf(path); !uri.empty())
            gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr);
}

// Only files: the folders' list is kept. An entry another program registered stays too.
void GtkRecentDocuments::clearOwn() {
    if (!recentFilesEnabled()) return;
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    const char* ours = g_get_application_name();
    GList* items = gtk_recent_manager_get_items(manager);
    for (GList* node = items; node; node = node->next) {
        auto* info = static_cast<GtkRecentInfo*>(node->data);
        gsize count = 0;
        gchar** apps = gtk_recent_info_get_applications(info, &count);
        // An entry counts as the application's own when exactly one program registered it and that
        // name equals ours. A file that an editor has also registered has a count of 2 and stays.
        const bool onlyOurs = count == 1 && ours && g_strcmp0(apps[0], ours) == 0;
        const char* type = gtk_recent_info_get_mime_type(info);
        // Removing while walking is possible because the list is a separate copy that holds a
        // reference to each entry. The URI belongs to the entry, so the entry is released
        // afterwards.
        if (onlyOurs && g_strcmp0(type, "inode/directory") != 0)
            gtk_recent_manager_remove_item(manager, gtk_recent_info_get_uri(info), nullptr);
        g_strfreev(apps);
        gtk_recent_info_unref(info);
    }
    g_list_free(items);
}

} // namespace gwpp::gtk
