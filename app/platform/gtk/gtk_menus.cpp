/*
 * Turns the platform's menu descriptions into GMenu models and named application actions, for the
 * menu bar and the status item alike. Rows refer to actions by name, so enabling an action affects
 * every row that uses it, and activating one runs the stored handler. Named sections are shared
 * live models: refilling one updates the menus that contain it. While a modal dialog runs all
 * actions are off, and the wished state of each is kept aside and restored at the end.
 */
#include "platform/gtk/gtk_menus.hpp"

#include "platform/gtk/status_item.hpp"

#include <gtk/gtk.h>

namespace gwpp::gtk {

// Rewrites the key after the last '>' as the key name GTK parses. "<Control>," splits into
// "<Control>" and ",", and gives "<Control>comma"; "<Control>S" gives "<Control>s". A key that is
// not exactly one valid UTF-8 character, such as "F5", gives an empty string, which
// setAccelerators leaves out.
std::string gtkAccelerator(const std::string& accelerator) {
    const auto split = accelerator.rfind('>');
    const std::string modifiers =
        split == std::string::npos ? std::string() : accelerator.substr(0, split + 1);
    const std::string key =
        split == std::string::npos ? accelerator : accelerator.substr(split + 1);
    if (key.empty()) return {};
    const gunichar character = g_utf8_get_char_validated(key.c_str(), -1);
    if (character == gunichar(-1) || character == gunichar(-2) ||
        g_utf8_strlen(key.c_str(), -1) != 1)
        return {};
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(gdk_unicode_to_keyval(character)));
    return name ? modifiers + name : std::string();
}

// The dialog runs a nested main loop in which menus could still fire, so actions are switched off
// around it. A null `menus` skips that step. The dialog is not destroyed here; that is left to the
// caller.
int runModalDialog(GtkWidget* dialog, GtkMenus* menus) {
    if (menus) menus->beginModal();
    const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    if (menus) menus->endModal();
    return answer;
}

GtkMenus::GtkMenus(GtkApplication* application) : application_(application) {}

GtkMenus::~GtkMenus() {
    // Goes first, while the actions and models behind its menu still exist.
    statusItem_.reset();
    for (auto& [name, entry] : actions_) {
        // The application holds one reference to the action and this object another; both have to
        // go.
        g_action_map_remove_action(G_ACTION_MAP(application_), name.c_str());
        g_object_unref(entry.action);
    }
    for (auto& [id, menu] : sections_)
        g_object_unref(menu);
    if (mainMenu_) g_object_unref(mainMenu_);
}

void GtkMenus::addAction(const std::string& name, bool takesTarget, platform::ActionHandler run) {
    GSimpleAction* action =
        g_simple_action_new(name.c_str(), takesTarget ? G_VARIANT_TYPE_STRING : nullptr);
    auto& entry = actions_[name];
    entry.action = action;
    entry.run = std::move(run);
    // The signal keeps the address of entry.run, so an entry must not move in memory or be erased
    // while its action can still be activated.
    g_signal_connect(action, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                         auto* run = static_cast<platform::ActionHandler*>(data);
                         std::optional<std::string> target;
                         if (parameter) target = g_variant_get_string(parameter, nullptr);
                         // The handler may change the menus; it runs on a copy.
                         const auto handler = *run;
                         handler(target);
                     }),
                     &entry.run);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
    // An action added while a dialog is open starts switched off like the others; endModal then
    // gives it its wanted state.
    if (modalDepth_ > 0) g_simple_action_set_enabled(action, FALSE);
}

void GtkMenus::setEnabled(const std::string& name, bool enabled) {
    const auto found = actions_.find(name);
    if (found == actions_.end()) return;
    // The wish is recorded even during a dialog. Enabling at depth 1 changes only `wanted`, and
    // the action itself comes on when endModal brings the depth to 0.
    found->second.wanted = enabled;
    if (modalDepth_ == 0) g_simple_action_set_enabled(found->second.action, enabled);
}

void GtkMenus::setAccelerators(const std::string& action,
                               const std::vector<std::string>& accelerators) {
    std::vector<std::string> written;
    for (const auto& accelerator : accelerators)
        if (auto text = gtkAccelerator(accelerator); !text.empty()) written.push_back(text);
    // The pointers are taken only after `written` is complete, since its growth could move the
    // strings. The list ends with a null, and a list with nothing else removes the action's
    // shortcuts.
    std::vector<const char*> list;
    for (const auto& text : written)
        list.push_back(text.c_str());
    list.push_back(nullptr);
    const std::string detailed = "app." + action;
    gtk_application_set_accels_for_action(application_, detailed.c_str(), list.data());
}

// Created on first request from either side, so a menu may name a section before setSection has
// filled it. The map keeps the reference; the returned pointer is borrowed.
GMenu* GtkMenus::section(const std::string& id) {
    auto& menu = sections_[id];
    if (!menu) menu = g_menu_new();
    return menu;
}

// A row is a reference to a named section, a submenu, or a plain item with or without an action.
// GMenu takes its own references, so each object made here is released once it has been handed
// over.
void GtkMenus::fill(GMenu* menu, const std::vector<platform::MenuItem>& items) {
    for (const auto& row : items) {
        if (!row.sectionId.empty()) {
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section(row.sectionId)));
            continue;
        }
        GMenuItem* item = g_menu_item_new(row.label.c_str(), nullptr);
        if (!row.sections.empty()) {
            GMenu* submenu = g_menu_new();
            // Each group becomes a section of its own, which GTK sets apart with a separator, and
            // is filled by this same method, so submenus can nest.
            for (const auto& group : row.sections) {
                GMenu* part = g_menu_new();
                fill(part, group);
                g_menu_append_section(submenu, nullptr, G_MENU_MODEL(part));
                g_object_unref(part);
            }
            g_menu_item_set_submenu(item, G_MENU_MODEL(submenu));
            g_object_unref(submenu);
        } else if (!row.action.empty()) {
            const std::string name = "app." + row.action;
            if (row.target)
                g_menu_item_set_action_and_target_value(item, name.c_str(),
                                                        g_variant_new_string(row.target->c_str()));
            else
                g_menu_item_set_action_and_target_value(item, name.c_str(), nullptr);
        }
        if (!row.iconPath.empty()) {
            // Kept under the label because the finished widget offers showSubmenuIcons nothing
            // else to recognise the row by.
            if (!row.sections.empty()) submenuIcons_[row.label] = row.iconPath;
            GFile* file = g_file_new_for_path(row.iconPath.c_str());
            GIcon* icon = g_file_icon_new(file);
            g_menu_item_set_icon(item, icon);
            g_object_unref(icon);
            g_object_unref(file);
        }
        g_menu_append_item(menu, item);
        g_object_unref(item);
    }
}

void GtkMenus::setMainMenu(const std::vector<platform::MenuItem>& menus) {
    // The application still holds the old model until it is given the new one below.
    if (mainMenu_) g_object_unref(mainMenu_);
    mainMenu_ = g_menu_new();
    fill(mainMenu_, menus);
    gtk_application_set_menubar(application_, G_MENU_MODEL(mainMenu_));
}

void GtkMenus::setSection(const std::string& id, const platform::MenuModel& groups) {
    GMenu* menu = section(id);
    // Emptied and refilled in place: menus point to this very object, and replacing it would leave
    // them showing the old rows.
    g_menu_remove_all(menu);
    for (const auto& group : groups) {
        GMenu* part = g_menu_new();
        fill(part, group);
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(part));
        g_object_unref(part);
    }
}

GMenuModel* GtkMenus::mainMenu() const {
    return mainMenu_ ? G_MENU_MODEL(mainMenu_) : nullptr;
}

void GtkMenus::willOpen() {
    if (willOpen_) willOpen_();
}

// A menu made from a model draws the icons of plain rows only; a submenu's row gets its icon
// here, set as the model would have set it.
void GtkMenus::showSubmenuIcons(GtkWidget* menu) const {
    GList* rows = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* link = rows; link; link = link->next) {
        if (!GTK_IS_MENU_ITEM(link->data)) continue;
        GtkMenuItem* row = GTK_MENU_ITEM(link->data);
        GtkWidget* submenu = gtk_menu_item_get_submenu(row);
        if (!submenu) continue;
        // Done before the icon checks, so deeper levels are visited even when this row has no
        // icon.
        showSubmenuIcons(submenu);
        const char* label = gtk_menu_item_get_label(row);
        const auto found = label ? submenuIcons_.find(label) : submenuIcons_.end();
        // Setting a property the row's class lacks would only bring a GLib warning, so such rows
        // are passed over.
        if (found == submenuIcons_.end() ||
            !g_object_class_find_property(G_OBJECT_GET_CLASS(row), "icon"))
            continue;
        GFile* file = g_file_new_for_path(found->second.c_str());
        GIcon* icon = g_file_icon_new(file);
        g_object_set(row, "icon", icon, nullptr);
        g_object_unref(icon);
        g_object_unref(file);
    }
    // Frees the list alone; the rows belong to the menu.
    g_list_free(rows);
}

GtkWidget* GtkMenus::popupMenu(GMenuModel* model) {
    GtkWidget* menu = gtk_menu_new_from_model(model);
    // Works on the rows that exist now, so the model has to be filled before it gets here.
    showSubmenuIcons(menu);
    g_signal_connect_swapped(
        menu, "show", G_CALLBACK(+[](gpointer self) { static_cast<GtkMenus*>(self)->willOpen(); }),
        this);
    return menu;
}

void GtkMenus::beginModal() {
    // Counts nested dialogs: the first switches the actions off, a second only raises the depth to
    // 2. Closing that one leaves depth 1 and the actions off; closing the first restores them.
    if (modalDepth_++ > 0) return;
    for (auto& [name, entry] : actions_)
        g_simple_action_set_enabled(entry.action, FALSE);
}

void GtkMenus::endModal() {
    // A call without a matching beginModal is ignored, so the depth cannot drop below zero.
    if (modalDepth_ == 0 || --modalDepth_ > 0) return;
    for (auto& [name, entry] : actions_)
        g_simple_action_set_enabled(entry.action, entry.wanted);
}

void GtkMenus::installStatusItem(const platform::StatusItemContent& content) {
    GMenu* menu = g_menu_new();
    for (const auto& group : content.menu) {
        GMenu* part = g_menu_new();
        fill(part, group);
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(part));
        g_object_unref(part);
    }
    statusItem_ = std::make_unique<StatusItem>(content, popupMenu(G_MENU_MODEL(menu)));
    // The popup menu keeps the model alive from here on.
    g_object_unref(menu);
}

} // namespace gwpp::gtk
