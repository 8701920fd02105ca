#pragma once
// What both benchmark programs share: a poll of the editor page for a text on screen, and the
// time in milliseconds.

#include <glib.h>
#include <string>
#include <webkit2/webkit2.h>

// Sets the page's title to the editor's first line; the title tells when the text is shown.
inline constexpr const char* first_line_script =
    "document.title = 'line:' + (document.querySelector('main.editor')?.shadowRoot"
    "?.querySelector('.cm-content .cm-line')?.textContent ?? '')";

inline double nowMs() {
    return g_get_monotonic_time() / 1e3;
}

inline bool showsLine(WebKitWebView* view, const std::string& line) {
    webkit_web_view_evaluate_javascript(view, first_line_script, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    const char* title = webkit_web_view_get_title(view);
    return title && std::string(title) == "line:" + line;
}
