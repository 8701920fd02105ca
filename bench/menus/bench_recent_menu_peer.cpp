// The peer: a bare GTK program that fills a GtkRecentChooserMenu (10 items, as ours shows)
// from recently-used.xbel under $XDG_DATA_HOME. Prints the median milliseconds from a new
// manager to a filled menu. Usage: bench_recent_menu_peer ROUNDS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    gtk_init(nullptr, nullptr);
    std::vector<double> times;
    for (int round = 0; round < std::atoi(argv[1]); ++round) {
        const auto start = std::chrono::steady_clock::now();
        GtkRecentManager* manager =
            GTK_RECENT_MANAGER(g_object_new(GTK_TYPE_RECENT_MANAGER, nullptr));
        GtkWidget* menu = gtk_recent_chooser_menu_new_for_manager(manager);
        g_object_ref_sink(menu);
        gtk_recent_chooser_set_limit(GTK_RECENT_CHOOSER(menu), 10);
        gtk_recent_chooser_set_sort_type(GTK_RECENT_CHOOSER(menu), GTK_RECENT_SORT_MRU);
        // It fills itself in idle steps: run them all.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        const guint count = g_list_length(children);
        g_list_free(children);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (count < 10) std::fprintf(stderr, "only %u items\n", count);
        gtk_widget_destroy(menu);
        g_object_unref(menu);
        g_object_unref(manager);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
