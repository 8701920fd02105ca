/*
 * Answers the page's requests about its settings and the files bundled with the application,
 * calling the reply before each handler returns. The preference handlers share one pattern: a
 * request without the value's key reads the current setting, and one with it is checked, stored,
 * and announced to the other editors if the value changed. The sender is left out of the
 * announcement, since it learns the value from its reply. Stored motion and opacity values are
 * checked again when read, so an unusable one acts as the default.
 */
#include "bridge/preference_actions.hpp"

#include "base/file_reading.hpp"
#include "bridge/data_url.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "bridge/page_events.hpp"
#include "shell/app.hpp"

#include <array>
#include <cmath>

namespace gwpp {

namespace {

constexpr std::array<std::string_view, 3> motion_modes = {"system", "on", "off"};

// One row ties a request value to a file name in the resources folder.
struct Artwork {
    std::string_view request; // the "artwork" value; empty: the key is missing
    const char* file;
};
// The first row must stay first: a request without the key takes it by index, not by search.
constexpr Artwork artworks[] = {
    {"", "character-watermark.png"},
    {"entrance", "entrance-character.png"},
};

bool isMotionMode(std::string_view mode) {
    for (const auto known : motion_modes)
        if (known == mode) return true;
    return false;
}

// A missing, non-string or unknown stored mode reads as "system"; the stored value itself is left
// alone.
std::string currentMotion(const App& app) {
    const auto stored = app.defaults.get(motion_preference_key);
    if (stored && stored->is_string() && isMotionMode(stored->get_ref<const std::string&>()))
        return stored->get<std::string>();
    return "system";
}

// Only whole numbers from 70 to 100 are used: a stored 80.0 gives 80, while 80.5, 65 or a string
// gives the default 75. The range is tested before the conversion to int, so the conversion cannot
// overflow.
int currentOpacity(const App& app) {
    const auto stored = app.defaults.get(terminal_opacity_key);
    if (!stored || !stored->is_number()) return terminal_opacity_default;
    const double value = stored->get<double>();
    if (value < terminal_opacity_min || value > terminal_opacity_max || value != std::floor(value))
        return terminal_opacity_default;
    return int(value);
}

// An integer-valued number (80.0 counts, 80.5 does not); never a boolean or a string.
std::optional<double> integralNumber(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // Infinity equals its own floor, so the finite test is needed beside the whole-number test.
    if (!std::isfinite(number) || number != std::floor(number)) return std::nullopt;
    return number;
}

std::string bundleFile(const App& app, const char* name) {
    return app.application.resourcesFolder() + "/" + name;
}

} // namespace

bool serveSaveAvailability(App& app, EditorContext& editor, const nlohmann::json& request,
                           const PageReply& reply) {
    const auto enabled = request.find("enabled");
    if (enabled == request.end() || !enabled->is_boolean()) {
        reply.error(invalid_save_availability_message);
        return true;
    }
    editor.canSave = enabled->get<bool>();
    // The flag is set first, so the refreshed menu can already see it.
    app.mainMenu.refresh();
    reply.value(true);
    return true;
}

bool serveStartupWelcome(App& app, EditorContext& editor, const nlohmann::json&,
                         const PageReply& reply) {
    editor.welcomeReady = true;
    // The window is revealed here only if the page has not reported ready before; the welcome
    // answer is taken after that.
    if (!editor.pageReady) app.revealWindow(editor, false);
    reply.value(app.takeStartupWelcome(editor));
    return true;
}

bool serveCharacterArtwork(App& app, EditorContext&, const nlohmann::json& request,
                           const PageReply& reply) {
    const auto chosen = request.find("artwork");
    const Artwork* artwork = nullptr;
    // A missing key means the default artwork, but an empty string does not: the loop skips the
    // row with the empty name, so "" ends as unknown artwork, like a value that is not a string.
    if (chosen == request.end())
        artwork = &artworks[0];
    else if (chosen->is_string())
        for (const auto& row : artworks)
            if (!row.request.empty() && row.request == chosen->get_ref<const std::string&>())
                artwork = &row;
    if (!artwork) {
        reply.error(unknown_artwork_message);
        return true;
    }
    const auto contents = base::readRegularFile(bundleFile(app, artwork->file));
    if (!contents) {
        reply.error(artwork_unavailable_message);
        return true;
    }
    reply.value(dataURL("image/png", contents->bytes));
    return true;
}

bool serveCharacterMotionPreference(App& app, EditorContext& editor, const nlohmann::json& request,
                                    const PageReply& reply) {
    const std::string current = currentMotion(app);
    const auto mode = request.find("mode");
    if (mode == request.end()) {
        reply.value(current);
        return true;
    }
    if (!mode->is_string() || !isMotionMode(mode->get_ref<const std::string&>())) {
        reply.error(invalid_motion_message);
        return true;
    }
    const std::string wanted = mode->get<std::string>();
    // Sending the current mode again writes nothing and fires no event, but still gets the mode as
    // its answer.
    if (wanted != current) {
        app.defaults.set(motion_preference_key, wanted);
        app.broadcastPageEvent(pageEventScript("character-motion-preference-changed"), &editor);
    }
    reply.value(wanted);
    return true;
}

bool serveTerminalOpacity(App& app, EditorContext& editor, const nlohmann::json& request,
                          const PageReply& reply) {
    const int current = currentOpacity(app);
    const auto percent = request.find("percent");
    if (percent == request.end()) {
        reply.value(current);
        return true;
    }
    const auto wanted = integralNumber(*percent);
    // The limits themselves are allowed, so 70 and 100 pass and 101 is refused. Testing the double
    // first keeps the conversion below within the range of int.
    if (!wanted || *wanted < terminal_opacity_min || *wanted > terminal_opacity_max) {
        reply.error(invalid_opacity_message);
        return true;
    }
    const int value = int(*wanted);
    if (value != current) {
        app.defaults.set(terminal_opacity_key, value);
        app.broadcastPageEvent(pageEventScript("terminal-opacity-changed"), &editor);
    }
    reply.value(value);
    return true;
}

bool serveAppIconPreference(App& app, EditorContext& editor, const nlohmann::json& request,
                            const PageReply& reply) {
    const auto id = request.find("id");
    if (id == request.end()) {
        reply.value(std::string(appIconName(app.appIcon)));
        return true;
    }
    // An id that is not a string takes the same path as an unknown name.
    const auto icon =
        id->is_string() ? appIconNamed(id->get_ref<const std::string&>()) : std::nullopt;
    if (!icon) {
        reply.error(unknown_icon_message);
        return true;
    }
    // The comparison is made before the icon is applied, and its result also decides about the
    // event below.
    const bool changed = *icon != app.appIcon;
    // Applying comes before storing, so an icon that cannot be applied is never saved as the
    // preference.
    if (changed && !app.applyAppIcon(*icon)) {
        reply.error(icon_unavailable_message);
        return true;
    }
    // The name is stored even when the icon is unchanged, so choosing the current icon still
    // records it.
    app.defaults.set(app_icon_preference_key, std::string(appIconName(*icon)));
    if (changed) app.broadcastPageEvent(pageEventScript("app-icon-preference-changed"), &editor);
    reply.value(std::string(appIconName(*icon)));
    return true;
}

bool serveCourse(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    auto contents = base::readRegularFile(bundleFile(app, course_file_name));
    if (!contents) {
        reply.error(contents.error());
        return true;
    }
    // JSON strings must be valid UTF-8, so the bytes are checked before they become a JSON value.
    if (!documents::codecs::isValidUtf8(contents->bytes)) {
        reply.error(std::string("The file “") + course_file_name +
                    "” couldn’t be opened using text encoding Unicode (UTF-8).");
        return true;
    }
    reply.value(std::move(contents->bytes));
    return true;
}

} // namespace gwpp
