// Installing the "glyphwick" command: the install itself, what stops it, and the panel and
// alert the command shows.
#include "base/tests/temp_folder.hpp"
#include "tests/app_fixture.hpp"
#include "tools/command_line_launcher.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace gwpp {
namespace {

using testing::readBytes;
using testing::writeBytes;

// Starts with launcher::script_header, so installScript accepts its opening lines and a test can
// change one other thing, such as the length.
const std::string script = std::string(launcher::script_header) + "exec true\n";

// Every test starts with an empty, existing bin folder, because install refuses a directory that
// isn't there.
struct LauncherFolder : ::testing::Test {
    testing::TempFolder folder;
    std::string bin() const { return folder.file("bin"); }
    void SetUp() override { std::filesystem::create_directories(bin()); }
    // Looks for the hidden name the installer gives its work file. The prefix here must match the
    // installer's, or this returns false whatever was left behind.
    bool temporaryLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(bin()))
            if (entry.path().filename().string().starts_with(".glyphwick-install-")) return true;
        return false;
    }
};

TEST_F(LauncherFolder, InstallsOnceAndASecondRunChangesNothing) {
    const auto installed = launcher::install(script, "glyphwick", bin());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, folder.file("bin/glyphwick"));
    EXPECT_EQ(readBytes(*installed), script);
    struct stat first {
    }, second{};
    ASSERT_EQ(::stat(installed->c_str(), &first), 0);
    // The mask keeps the setuid, setgid and sticky bits along with the permissions and drops the
    // file type that st_mode also holds. The result must be exactly 0755.
    EXPECT_EQ(first.st_mode & 07777, 0755u);
    EXPECT_TRUE(launcher::install(script, "glyphwick", bin()));
    ASSERT_EQ(::stat(installed->c_str(), &second), 0);
    // An equal inode shows that the second run did not rename a new file over the first; the
    // modification time below shows that it did not rewrite it in place.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
    EXPECT_FALSE(temporaryLeft());
}

TEST_F(LauncherFolder, LeavesAnythingElseOfThatNameAlone) {
    const std::string exists = "An item named glyphwick already exists in this folder and differs "
                               "from this launcher. Choose another bin directory.";
    struct Case {
        const char* name;
        std::function<void(const std::string& target)> make;
    };
    const Case cases[] = {
        {"another file", [](const std::string& t) { writeBytes(t, "#!/bin/sh\necho other\n"); }},
        {"the same bytes without execute permission",
         [](const std::string& t) {
             // Equal bytes are not enough to count as installed. This file has the right contents
             // with mode 0644 and must get the same refusal as a foreign file.
             writeBytes(t, script);
             ::chmod(t.c_str(), 0644);
         }},
        {"a folder", [](const std::string& t) { std::filesystem::create_directory(t); }},
        {"a link", [](const std::string& t) { std::filesystem::create_symlink("/bin/true", t); }},
    };
    for (const auto& c : cases) {
        const auto target = folder.file("bin/glyphwick");
        // Clears what the previous case made. It copes with a file, a folder and a missing path,
        // and for a link it removes the link and leaves /bin/true alone.
        std::filesystem::remove_all(target);
        c.make(target);
        // symlink_status looks at the item itself. Following the link would report a regular file,
        // and a link replaced by a file would go unnoticed.
        const auto before = std::filesystem::symlink_status(target).type();
        EXPECT_EQ(launcher::install(script, "glyphwick", bin()).error(), exists) << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), before) << c.name;
        EXPECT_FALSE(temporaryLeft()) << c.name;
    }
}

TEST_F(LauncherFolder, ALinkedFolderInstallsIntoItsTarget) {
    std::filesystem::create_directory_symlink(bin(), folder.file("linked"));
    // The returned path names the real folder: installing through "linked" gives bin/glyphwick,
    // not linked/glyphwick.
    EXPECT_EQ(*launcher::install(script, "glyphwick", folder.file("linked")),
              folder.file("bin/glyphwick"));
    // A missing directory is reported and not created.
    EXPECT_EQ(launcher::install(script, "glyphwick", folder.file("missing")).error(),
              "Choose an existing bin directory for the launcher.");
}

TEST_F(LauncherFolder, TheBundledScriptIsChecked) {
    const std::string unavailable =
        "The bundled command-line launcher is unavailable. Reinstall Glyphwick++ and try again.";
    const std::string resource = folder.file("glyphwick-launcher");
    // The padding brings the total to max_script_bytes + 1, one byte over the limit. The header is
    // intact, so only the size can cause the refusal.
    writeBytes(resource, script + std::string(launcher::max_script_bytes + 1 - script.size(), '#'));
    EXPECT_EQ(launcher::installScript(resource, bin()).error(), unavailable) << "65,537 bytes";
    writeBytes(resource, "#!/bin/sh\n# another launcher v1\n");
    EXPECT_EQ(launcher::installScript(resource, bin()).error(), unavailable) << "second line";
    // Exactly at the limit, so accepted. This comes last because it fills bin/glyphwick, and a
    // later script with other bytes would be refused for the name instead.
    writeBytes(resource, script + std::string(launcher::max_script_bytes - script.size(), '#'));
    EXPECT_TRUE(launcher::installScript(resource, bin())) << "65,536 bytes";
}

// Made before the App, which is given the folder as its resources.
struct ResourcesFolder {
    testing::TempFolder resources;
};

// Base classes are constructed in the order listed and before members, so the resources folder has
// to be a base. As a member, like bin, it would not exist yet when AppFixture's constructor is
// given its path.
struct LauncherCommand : ResourcesFolder, testing::AppFixture {
    LauncherCommand() : testing::AppFixture(bridgeRoutes(), resources.path().string()) {}
    testing::TempFolder bin;
};

TEST_F(LauncherCommand, ThePanelAndTheAlertSayWhatHappened) {
    app->finishLaunching();
    // Answers are queued before the command runs, since the panel takes its answer while it is
    // open. An empty one stands for a cancelled panel.
    platform.scriptedPanels.openAnswers.push_back({});
    EXPECT_TRUE(platform.recordingMenus.choose("installCommandLineLauncher")) << "the menu item";
    ASSERT_EQ(platform.scriptedPanels.opened.size(), 1u);
    EXPECT_EQ(platform.scriptedPanels.opened[0].title, "Install glyphwick Command");
    // Showing hidden items lets the user reach a folder such as ~/.local/bin.
    EXPECT_TRUE(platform.scriptedPanels.opened[0].folders &&
                platform.scriptedPanels.opened[0].showHidden);
    EXPECT_TRUE(platform.scriptedAlerts.shown.empty()) << "a cancelled panel shows no alert";

    // The resources folder is still empty here, so choosing a valid directory leads to the alert
    // about the missing launcher.
    platform.scriptedPanels.openAnswers.push_back({bin.path().string()});
    app->installCommandLineLauncher();
    ASSERT_EQ(platform.scriptedAlerts.shown.size(), 1u);
    EXPECT_EQ(platform.scriptedAlerts.shown[0].message, "Launcher Not Installed");
    EXPECT_EQ(platform.scriptedAlerts.shown[0].information,
              "The bundled launcher is missing. Reinstall Glyphwick++ and try again.");

    // Written while the same App is running: the bundled script is looked up on each command, not
    // once at launch.
    writeBytes(resources.file("glyphwick-launcher"), script);
    platform.scriptedPanels.openAnswers.push_back({bin.path().string()});
    app->installCommandLineLauncher();
    ASSERT_EQ(platform.scriptedAlerts.shown.size(), 2u);
    EXPECT_EQ(platform.scriptedAlerts.shown[1].message, "glyphwick Command Installed");
    EXPECT_EQ(platform.scriptedAlerts.shown[1].information,
              bin.file("glyphwick") + "\n\nIn a terminal, run glyphwick --help if this directory "
                                      "is in PATH. Otherwise, run the command using its full "
                                      "path.");
}

} // namespace
} // namespace gwpp
