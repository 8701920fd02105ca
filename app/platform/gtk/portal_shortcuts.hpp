#pragma once
// Global keys on Wayland, which allows no grab: the desktop portal's GlobalShortcuts, where
// the desktop offers it. The portal lets the user confirm or change the key; without the
// portal a note in the log says to bind "glyphwick++ --quick-capture" to a key instead.

#include "platform/global_shortcuts.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GCancellable GCancellable;

namespace gwpp::gtk {

// "<Control><Alt>n" as the portal writes a trigger: "CTRL+ALT+n"; empty when unreadable.
std::string portalTrigger(const std::string& accelerator);

class PortalShortcuts final : public platform::GlobalShortcuts {
public:
    PortalShortcuts();
    ~PortalShortcuts() override;
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    void bind(const std::string& name, const std::string& label,
              const std::vector<std::string>& accelerators,
              platform::ShortcutPressed pressed) override;

private:
    struct Binding {
        std::string label;
        std::string trigger;
        platform::ShortcutPressed pressed;
    };
    void restart();
    void createSession();
    void bindShortcuts();
    void activated(GVariant* parameters);
    void forgetResponse(unsigned signal);
    // Calls a method of the portal that answers through the Response signal of a request
    // object; `arguments` is given the request's handle token.
    void request(const char* method, const std::function<GVariant*(const std::string&)>& arguments,
                 std::function<void(unsigned response, GVariant* results)> answered);
    void note(const char* text);

    GDBusConnection* bus_ = nullptr;
    GCancellable* cancel_ = nullptr;
    std::map<std::string, Binding> bindings_;
    std::string session_;
    unsigned activatedSignal_ = 0;
    std::vector<unsigned> responseSignals_;
    unsigned tokens_ = 0;
    bool starting_ = false;
    bool offered_ = true;
    bool noted_ = false;
};

} // namespace gwpp::gtk
