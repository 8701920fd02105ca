#pragma once
// The menus on GtkApplication: GSimpleActions on the application, one GMenu model for the
// menu bar and every window's menu button, accelerators through the application, and every
// action off while a modal panel runs.

#include "platform/menus.hpp"

#include <map>
#include <memory>
#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GMenu GMenu;
typedef struct _GMenuModel GMenuModel;
typedef struct _GSimpleAction GSimpleAction;
typedef struct _GtkWidget GtkWidget;

namespace gwpp::gtk {

class StatusItem;

class GtkMenus final : public platform::Menus {
public:
    explicit GtkMenus(GtkApplication* application);
    ~GtkMenus() override;

    void addAction(const std::string& name, bool takesTarget, platform::ActionHandler run) override;
    void setEnabled(const std::string& action, bool enabled) override;
    void setAccelerators(const std::string& action,
                         const std::vector<std::string>& accelerators) override;
    void setMainMenu(const std::vector<platform::MenuItem>& menus) override;
    void setSection(const std::string& sectionId, const platform::MenuModel& groups) override;
    void setWillOpen(std::function<void()> willOpen) override { willOpen_ = std::move(willOpen); }
    void installStatusItem(const platform::StatusItemContent& content) override;

    // The main menu as a pop-up for a window's menu button; null before it is built.
    GMenuModel* mainMenu() const;
    // A menu made from the model that tells the menus before it opens.
    GtkWidget* popupMenu(GMenuModel* model);
    // Modal panels nest: actions come back when the outermost one ends.
    void beginModal();
    void endModal();
    void willOpen();

private:
    struct Action {
        GSimpleAction* action = nullptr;
        platform::ActionHandler run;
        bool wanted = true; // its state outside modal panels
    };
    GMenu* section(const std::string& id);
    void fill(GMenu* menu, const std::vector<platform::MenuItem>& items);
    void showSubmenuIcons(GtkWidget* menu) const;

    GtkApplication* application_;
    std::map<std::string, Action> actions_;
    std::map<std::string, GMenu*> sections_;
    GMenu* mainMenu_ = nullptr;
    std::map<std::string, std::string> submenuIcons_; // a submenu row's label to its PNG
    std::function<void()> willOpen_;
    std::unique_ptr<StatusItem> statusItem_;
    int modalDepth_ = 0;
};

// Runs a dialog modally with every menu action off meanwhile; answers its response.
int runModalDialog(GtkWidget* dialog, GtkMenus* menus);

// "<Control>," as GTK reads it: "<Control>comma".
std::string gtkAccelerator(const std::string& accelerator);

} // namespace gwpp::gtk
