// Rebuilds the "Recent Files" section of the real GTK menus, as a menu about to open does, from
// a 1,000-entry list (the preferences are held in memory). Prints the median milliseconds of
// one rebuild. Usage: bench_recent_menu LIST_FILE ROUNDS

#include "platform/gtk/gtk_menus.hpp"
#include "shell/menus/main_menu.hpp"
#include "shell/recent_files/recent_menu.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtk/gtk.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    gtk_init(nullptr, nullptr);
    std::vector<std::string> stored;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        stored.push_back(line);
    GtkApplication* application =
        gtk_application_new("local.inkhollow.BenchMenus", G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application), nullptr, nullptr);
    gwpp::gtk::GtkMenus menus(application);
    menus.setMainMenu(gwpp::mainMenuModel("/nowhere"));
    // A menu on screen shows the section as a widget tree, as the window's menu button does.
    GtkWidget* shown = menus.popupMenu(menus.mainMenu());
    g_object_ref_sink(shown);
    std::vector<double> times;
    for (int round = 0; round < std::atoi(argv[2]); ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto entries = gwpp::recentFileMenuEntries(stored);
        menus.setSection(gwpp::recent_section, gwpp::recentSectionModel(entries));
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    gtk_widget_destroy(shown);
    g_object_unref(shown);
    return 0;
}
