/*
 * Sends preference actions from one window and checks the reply, the stored value, the events
 * reaching a second window and the resulting application state. Character motion, terminal opacity
 * and the app icon go through one row runner, while artwork, course text, Save availability and
 * the startup welcome have their own sequences. The fixture writes small resource files for the
 * application to read. Both windows record the scripts run in them, and send clears those records
 * so that a check sees only its own action.
 */
#include "app_fixture.hpp"
#include "base/tests/temp_folder.hpp"
#include "bridge/page_events.hpp"

#include <filesystem>

namespace gwpp::testing {
namespace {

using nlohmann::json;

constexpr const char* motion_event =
    "window.dispatchEvent(new Event('character-motion-preference-changed'))";
constexpr const char* opacity_event = "window.dispatchEvent(new Event('terminal-opacity-changed'))";
constexpr const char* icon_event = "window.dispatchEvent(new Event('app-icon-preference-changed'))";

struct Row {
    const char* name;
    json stored; // null: nothing stored
    json keys;
    json reply; // a string sentence for refusals
    // Tells runRows to compare reply with the answer's error instead of its value.
    bool refused;
    // Null means that the key must be absent after the action.
    json storedAfter;
    bool event;
};

// Two windows: the sender and one other, whose scripts show the events sent to other windows.
// Made before the App, which is given its path.
struct ResourcesFolder {
    TempFolder resources;
};

// ResourcesFolder is listed first because bases are constructed in that order. As a member, the
// folder would not exist yet when the AppFixture constructor receives its path.
class Preferences : protected ResourcesFolder, public AppFixture {
protected:
    Preferences() : AppFixture(bridgeRoutes(), resources.path().string()) {
        std::filesystem::create_directories(resources.path() / "app-icons");
        // No file is written for orrim-tea, which gives the tests an icon that is known but has no
        // image. The contents need not be real pictures, and the short artwork texts keep their
        // Base64 forms easy to write out below.
        writeBytes(resources.file("dock-notebook.png"), "\x89PNG notebook");
        writeBytes(resources.file("app-icons/vessa-book.png"), "\x89PNG vessa");
        writeBytes(resources.file("character-watermark.png"), "mark");
        writeBytes(resources.file("entrance-character.png"), "door");
        writeBytes(resources.file("full-stack.txt"), "Lesson 1\n");
        sender = openShown();
        other = openShown();
    }
    std::shared_ptr<headless::PageAnswer> send(const std::string& action,
                                               json keys = json::object()) {
        // keys is a copy, so adding the action name leaves the caller's row unchanged.
        keys["action"] = action;
        // Cleared before posting, so that scripts left by opening the windows or by an earlier
        // action are not taken for events of this one.
        webOf(*sender).scripts.clear();
        webOf(*other).scripts.clear();
        return webOf(*sender).post(keys);
    }
    std::vector<std::string> otherEvents() { return webOf(*other).scripts; }
    // Each row starts from its own stored value and checks the reply, the stored value and
    // the events the other window received.
    void runRows(const char* action, const char* key, const char* event,
                 const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            // Only the stored values are reset between rows. The application object lives on, so
            // state held there carries over to the next row, and the app icon table depends on
            // that.
            defaults.values = json::object();
            if (!row.stored.is_null()) defaults.values[key] = row.stored;
            const auto answer = send(action, row.keys);
            ASSERT_TRUE(answer->answered) << row.name;
            if (row.refused)
                EXPECT_EQ(answer->error, row.reply.get<std::string>()) << row.name;
            else
                EXPECT_EQ(answer->value, row.reply) << row.name;
            // Asking contains first keeps operator[] from inserting a missing key. An absent key
            // becomes a null json, which is what storedAfter holds for it.
            EXPECT_EQ(defaults.values.contains(key) ? defaults.values[key] : json(),
                      row.storedAfter)
                << row.name;
            const auto events = otherEvents();
            // The whole list is compared, so a second copy of the event or an unrelated script
            // also fails the row.
            EXPECT_EQ(events,
                      row.event ? std::vector<std::string>{event} : std::vector<std::string>{})
                << row.name;
            EXPECT_TRUE(webOf(*sender).scripts.empty()) << row.name << ": the sender is not told";
        }
    }

    std::shared_ptr<EditorContext> sender, other;
};

TEST_F(Preferences, MotionPreference) {
    const std::string bad = "Invalid character motion preference";
    // An unknown stored value reads as system but stays in the store. A new mode is compared with
    // the one in force, not with the stored one: asking for system when nothing is stored changes
    // nothing, so no key is written and no event is sent.
    runRows("characterMotionPreference", "characterMotionPreference", motion_event,
            {
                {"nothing stored", nullptr, json::object(), "system", false, nullptr, false},
                {"stored value read", "off", json::object(), "off", false, "off", false},
                {"unknown stored value", "fast", json::object(), "system", false, "fast", false},
                {"set on", nullptr, {{"mode", "on"}}, "on", false, "on", true},
                {"same as in force", "on", {{"mode", "on"}}, "on", false, "on", false},
                {"system when nothing stored",
                 nullptr,
                 {{"mode", "system"}},
                 "system",
                 false,
                 nullptr,
                 false},
                {"capital letter", "off", {{"mode", "On"}}, bad, true, "off", false},
                {"not a string", "off", {{"mode", true}}, bad, true, "off", false},
                {"null", "off", {{"mode", nullptr}}, bad, true, "off", false},
            });
}

TEST_F(Preferences, TerminalOpacity) {
    const std::string bad = "Invalid terminal background opacity.";
    // Percentages from 70 to 100 are accepted, and a missing or out-of-range stored value reads as
    // 75. With 101 stored, asking for 75 matches the value in force, so the 101 stays and no event
    // goes out. The number 80.0 passes as 80, while 80.5, the text "80" and true are refused.
    runRows("terminalOpacity", "terminalOpacityPercent", opacity_event,
            {
                {"nothing stored", nullptr, json::object(), 75, false, nullptr, false},
                {"stored 69", 69, json::object(), 75, false, 69, false},
                {"stored 101", 101, json::object(), 75, false, 101, false},
                {"stored 90", 90, json::object(), 90, false, 90, false},
                {"75 over a bad stored value", 101, {{"percent", 75}}, 75, false, 101, false},
                {"70", nullptr, {{"percent", 70}}, 70, false, 70, true},
                {"100", nullptr, {{"percent", 100}}, 100, false, 100, true},
                {"80.0 is an integer", nullptr, {{"percent", 80.0}}, 80, false, 80, true},
                {"69", 90, {{"percent", 69}}, bad, true, 90, false},
                {"101", 90, {{"percent", 101}}, bad, true, 90, false},
                {"80.5", 90, {{"percent", 80.5}}, bad, true, 90, false},
                {"\"80\"", 90, {{"percent", "80"}}, bad, true, 90, false},
                {"true", 90, {{"percent", true}}, bad, true, 90, false},
            });
}

TEST_F(Preferences, AppIcon) {
    const std::string unknown = "Unknown application icon.";
    const std::string unavailable = "The selected application icon is unavailable.";
    // The rows must keep their order, since the icon in use is held by the app and not read from
    // the store: the last row starts with an empty store and still gets vessa-book, applied by the
    // row before. Choosing the icon already in use stores it but sends no event. A known icon
    // without its image and an unknown id are refused with different sentences.
    runRows(
        "appIconPreference", "appIconPreference", icon_event,
        {
            {"in use", nullptr, json::object(), "notebook", false, nullptr, false},
            {"same icon stored again",
             nullptr,
             {{"id", "notebook"}},
             "notebook",
             false,
             "notebook",
             false},
            {"image missing", nullptr, {{"id", "orrim-tea"}}, unavailable, true, nullptr, false},
            {"unknown", nullptr, {{"id", "Notebook"}}, unknown, true, nullptr, false},
            {"not a string", nullptr, {{"id", 3}}, unknown, true, nullptr, false},
            {"applied", nullptr, {{"id", "vessa-book"}}, "vessa-book", false, "vessa-book", true},
            {"now in use", nullptr, json::object(), "vessa-book", false, nullptr, false},
        });
    EXPECT_EQ(app->appIcon, AppIcon::vessaBook);
    EXPECT_EQ(platform.iconImage, resources.file("app-icons/vessa-book.png"));
}

TEST_F(Preferences, NotebookWithoutItsPictureShowsTheInstalledIcon) {
    // Moves off the notebook first, so that choosing it below is a real change of icon.
    send("appIconPreference", {{"id", "vessa-book"}});
    std::filesystem::remove(resources.file("dock-notebook.png"));
    // A missing notebook picture is no reason to refuse. The choice succeeds, unlike orrim-tea in
    // the table above, whose missing image makes the same action answer with an error.
    EXPECT_EQ(send("appIconPreference", {{"id", "notebook"}})->value, json("notebook"));
    EXPECT_EQ(platform.iconImage, "");
    EXPECT_EQ(app->appIcon, AppIcon::notebook);
}

TEST_F(Preferences, LaunchAppliesTheStoredIconOrFallsBackToTheNotebook) {
    const struct {
        const char* name;
        json stored;
        AppIcon applied;
    } rows[] = {
        {"present", "vessa-book", AppIcon::vessaBook},
        {"image missing", "orrim-tea", AppIcon::notebook},
        {"unknown", "teapot", AppIcon::notebook},
        {"absent", nullptr, AppIcon::notebook},
    };
    for (const auto& row : rows) {
        defaults.values = json::object();
        if (!row.stored.is_null()) defaults.values["appIconPreference"] = row.stored;
        // The fallback has to set the notebook, not just skip a bad value: the second row follows
        // one that left vessa-book in force.
        app->applyAppIconPreference();
        EXPECT_EQ(app->appIcon, row.applied) << row.name;
        // Falling back changes only the icon in use. An id that cannot be applied stays stored,
        // and an absent one is not written.
        EXPECT_EQ(defaults.values.value("appIconPreference", json()), row.stored) << row.name;
    }
}

TEST_F(Preferences, ArtworkAndCourse) {
    // Without an artwork key the reply is the watermark, here the bytes "mark" in Base64.
    EXPECT_EQ(send("characterArtwork")->value, json("data:image/png;base64,bWFyaw=="));
    EXPECT_EQ(send("characterArtwork", {{"artwork", "entrance"}})->value,
              json("data:image/png;base64,ZG9vcg=="));
    // Only a missing key selects the watermark. Its own name is refused, and so are a wrong
    // capital, an explicit null and a number.
    for (const json& other : {json("watermark"), json("Entrance"), json(nullptr), json(1)})
        EXPECT_EQ(send("characterArtwork", {{"artwork", other}})->error,
                  "Unknown character artwork.")
            << other;
    EXPECT_EQ(send("course")->value, json("Lesson 1\n"));

    // Both resources were read successfully above and are changed while the app runs, so these
    // errors show that a later request reads the file again.
    std::filesystem::remove(resources.file("entrance-character.png"));
    EXPECT_EQ(send("characterArtwork", {{"artwork", "entrance"}})->error,
              "The bundled character artwork is unavailable.");
    // The bytes FF FE cannot occur in valid UTF-8, so the course is answered with an error and no
    // damaged text reaches the page.
    writeBytes(resources.file("full-stack.txt"), "\xff\xfe");
    EXPECT_EQ(send("course")->error,
              "The file “full-stack.txt” couldn’t be opened using text encoding Unicode (UTF-8).");
}

TEST_F(Preferences, SaveAvailability) {
    EXPECT_EQ(send("saveAvailability", {{"enabled", true}})->value, json(true));
    EXPECT_TRUE(sender->canSave);
    // canSave is true at this point, so a bad value taken as false would show in the check inside
    // the loop. The number 1 does not pass for true.
    for (const json& bad : {json("true"), json(1), json(nullptr)}) {
        EXPECT_EQ(send("saveAvailability", {{"enabled", bad}})->error, "Invalid Save availability");
        EXPECT_TRUE(sender->canSave);
    }
    // A missing key is an error too and is not read as false.
    EXPECT_EQ(send("saveAvailability")->error, "Invalid Save availability");
    send("saveAvailability", {{"enabled", false}});
    EXPECT_FALSE(sender->canSave);
}

TEST_F(Preferences, StartupWelcomeIsTakenOnceByTheWelcomeWindow) {
    app->startupWelcomeEditor = sender;
    EXPECT_EQ(send("startupWelcome")->value, json(true));
    EXPECT_TRUE(sender->welcomeReady);
    // The first answer used the welcome up, so the same window gets false when it asks again.
    EXPECT_EQ(send("startupWelcome")->value, json(false));
    EXPECT_EQ(webOf(*other).post({{"action", "startupWelcome"}})->value, json(false));
}

TEST_F(Preferences, StartupWelcomeRevealsAPageNotYetReadyWithoutTheWelcomeEvent) {
    // Unlike openShown, open leaves the window hidden, with its page not yet ready.
    const auto waiting = open();
    app->focusEditor(*waiting); // waits for its page
    app->startupWelcomeEditor = waiting;
    EXPECT_FALSE(windowOf(*waiting).isVisible());
    // The request itself shows that the page is running, so the focus asked for earlier is carried
    // out before the answer is made. That order matters: a window still hidden at that moment is
    // answered false, as the second half shows.
    const auto answer = webOf(*waiting).post({{"action", "startupWelcome"}});
    EXPECT_TRUE(windowOf(*waiting).isVisible());
    EXPECT_TRUE(waiting->pageReady);
    EXPECT_EQ(answer->value, json(true)); // visible now, so the page shows the welcome itself
    EXPECT_TRUE(webOf(*waiting).scripts.empty()) << "no 'startup-welcome' event as well";

    const auto hidden = open();
    app->startupWelcomeEditor = hidden; // never revealed: not visible, so not taken
    EXPECT_EQ(webOf(*hidden).post({{"action", "startupWelcome"}})->value, json(false));
    // The refused request does not use the welcome up; the app still holds this window as the one
    // to get it.
    EXPECT_EQ(app->startupWelcomeEditor.lock(), hidden);
}

} // namespace
} // namespace gwpp::testing
