/*
 * Stands in for the desktop: services are members handed out by reference, and requests to
 * activate or quit are only counted or recorded. The factories give ownership to the caller and
 * keep a plain pointer, so a test can reach the objects the program made. Windows and web views
 * take themselves out of those lists when destroyed, through a callback that points back here.
 */
#pragma once
// The application double: makes headless windows and web views on a virtual main queue.

#include "platform/application.hpp"
#include "platform/headless/headless_web_view.hpp"
#include "platform/headless/headless_window.hpp"
#include "platform/headless/recording_clipboard.hpp"
#include "platform/headless/recording_file_manager.hpp"
#include "platform/headless/recording_global_shortcuts.hpp"
#include "platform/headless/recording_menus.hpp"
#include "platform/headless/recording_uri_opener.hpp"
#include "platform/headless/scripted_alerts.hpp"
#include "platform/headless/scripted_capture_view.hpp"
#include "platform/headless/scripted_panels.hpp"
#include "platform/headless/scripted_recognizer.hpp"
#include "platform/headless/virtual_main_queue.hpp"

#include <vector>

namespace gwpp::headless {

// Must outlive the windows and web views it makes, since their destructors call back into its
// lists. The members are public so that a test can prepare answers and read what was recorded.
class HeadlessApplication final : public platform::Application {
public:
    explicit HeadlessApplication(std::string resources = "/bundle/Resources")
        : resources_(std::move(resources)) {}

    platform::MainQueue& mainQueue() override { return queue; }
    std::string resourcesFolder() const override { return resources_; }
    std::unique_ptr<platform::WebView> makeWebView(platform::WebViewDelegate& delegate) override;
    std::unique_ptr<platform::Window> makeWindow(const platform::WindowGeometry& geometry,
                                                 platform::WebView& content,
                                                 platform::WindowDelegate& delegate) override;
    platform::Window* keyWindow() override;
    platform::Panels& panels() override { return scriptedPanels; }
    platform::Alerts& alerts() override { return scriptedAlerts; }
    platform::FileManager& fileManager() override { return files; }
    platform::Clipboard& clipboard() override { return recordingClipboard; }
    // Reads no image unless a test hands it a real codec.
    const platform::ImageCodec& imageCodec() const override { return codec ? *codec : noImages; }
    platform::TextRecognizer& textRecognizer() override { return recognizer; }
    platform::UriOpener& uriOpener() override { return recordingUriOpener; }
    platform::Menus& menus() override { return recordingMenus; }
    platform::RecentDocuments& recentDocuments() override { return recentDocs; }
    std::unique_ptr<platform::CaptureView>
    makeCaptureView(const platform::CaptureViewContent& content,
                    platform::CaptureViewDelegate& delegate) override {
        auto view = std::make_unique<ScriptedCaptureView>(content, delegate);
        // The pointer stays valid after the return, because moving a unique_ptr does not move the
        // object it owns.
        captureViews.push_back(view.get());
        return view;
    }
    platform::GlobalShortcuts& globalShortcuts() override { return shortcuts; }
    // Takes any file that can be read; records the path in force.
    bool setIconImage(const std::string& pngPath) override;
    // True for a panel a test marks as open through the flag, or for an alert that the scripted
    // alerts report as open.
    bool hasModalWindow() const override { return modal || scriptedAlerts.open; }
    void activate() override { ++activations; }
    // Counts the request and returns, so the code after the call runs on and the test can look at
    // the result.
    void terminate() override { ++terminations; }
    // Without a delegate the request is granted at once. When the delegate says no, nothing is
    // counted, and a later reply goes to its own list: a refusal followed by a reply of true
    // leaves terminations at 0 and terminationReplies holding one true.
    void requestTermination() override {
        if (!delegate || delegate->shouldTerminate()) ++terminations;
    }
    void replyToTermination(bool quit) override { terminationReplies.push_back(quit); }

    VirtualMainQueue queue;
    ScriptedPanels scriptedPanels;
    ScriptedAlerts scriptedAlerts;
    RecordingFileManager files;
    RecordingClipboard recordingClipboard;
    RecordingUriOpener recordingUriOpener;
    RecordingMenus recordingMenus;
    RecordingRecentDocuments recentDocs;
    RecordingGlobalShortcuts shortcuts;
    std::vector<ScriptedCaptureView*> captureViews; // owned by the App's quick capture
    // Not owned: whoever sets it keeps the codec alive while it is in use. Null selects the one
    // that decodes nothing.
    const platform::ImageCodec* codec = nullptr;
    ScriptedRecognizer recognizer;
    std::string iconImage;                  // empty: the installed icon
    std::vector<HeadlessWindow*> windows;   // owned by the App's editors
    std::vector<HeadlessWebView*> webViews; // likewise
    bool modal = false;                     // a panel stands open
    int activations = 0;
    int terminations = 0;
    std::vector<bool> terminationReplies;
    platform::ApplicationDelegate* delegate = nullptr; // asked by requestTermination

private:
    // Gives imageCodec a real object to return by reference when no codec is set. Each decode
    // returns null, whatever the bytes.
    struct NoImages final : platform::ImageCodec {
        std::unique_ptr<platform::Bitmap> decode(std::string_view,
                                                 const platform::DecodeLimits&) const override {
            return nullptr;
        }
    } noImages;
    std::string resources_;
};

} // namespace gwpp::headless
