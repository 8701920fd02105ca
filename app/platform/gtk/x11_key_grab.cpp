/*
 * Turns accelerator strings into X key codes with modifier masks, grabs them on the root window
 * and calls the bound function when one is pressed. A call to bind parses and grabs, and installs
 * one event filter that serves every binding; the filter hands key presses to keyPressed, which
 * searches the bindings. Where the display is not X11, bind stores the request but grabs nothing.
 * Builds without GDK's X11 part get empty methods.
 */
#include "platform/gtk/x11_key_grab.hpp"

#include <cstdio>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace gwpp::gtk {

#ifdef GDK_WINDOWING_X11

namespace {

// The check is made at run time because a GTK built with X11 can also run on another display, such
// as Wayland, where the cast to an X display would be invalid.
Display* x11Display() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

// Num Lock is Mod2 on every common layout.
constexpr unsigned lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The bits keyPressed takes out of an event's state. They must cover the same locks as the
// variants above, or a grabbed variant would arrive and match no key.
constexpr unsigned lock_keys = LockMask | Mod2Mask;

// GTK's parser reports Super as a virtual modifier, while X grabs need a real one, so both forms
// become Mod4. Control with Shift gives 4 | 1 = 5. Other modifiers are dropped.
unsigned x11Modifiers(GdkModifierType modifiers) {
    unsigned mask = 0;
    if (modifiers & GDK_SHIFT_MASK) mask |= ShiftMask;
    if (modifiers & GDK_CONTROL_MASK) mask |= ControlMask;
    if (modifiers & GDK_MOD1_MASK) mask |= Mod1Mask;
    if (modifiers & (GDK_SUPER_MASK | GDK_MOD4_MASK)) mask |= Mod4Mask;
    return mask;
}

// GDK runs this before it translates the native event. Removing a matched press keeps GTK from
// handling it too; key releases and unmatched presses go on.
GdkFilterReturn rootFilter(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    return static_cast<X11KeyGrab*>(data)->keyPressed(event->xkey.keycode, event->xkey.state,
                                                      std::uint32_t(event->xkey.time))
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
}

} // namespace

X11KeyGrab::~X11KeyGrab() {
    for (const auto& [name, binding] : bindings_)
        for (const auto& key : binding.keys)
            ungrab(key);
    // The filter holds a bare pointer to this object, so it must go before the object does. GDK
    // finds it by the same function and data that were added.
    if (listening_)
        if (GdkWindow* root = gdk_get_default_root_window())
            gdk_window_remove_filter(root, rootFilter, this);
}

void X11KeyGrab::listen() {
    if (listening_) return;
    if (GdkWindow* root = gdk_get_default_root_window()) {
        gdk_window_add_filter(root, rootFilter, this);
        listening_ = true;
    }
}

// Needs an X11 display, which bind has checked. A refused grab comes back later as an X error,
// which would end the program without the trap; popping the trap waits for the server, so the
// result is known here. The set lets each accelerator be logged once, however often it is bound.
void X11KeyGrab::grab(const Key& key, const std::string& accelerator) {
    Display* display = x11Display();
    GdkDisplay* gdk = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk);
    for (const unsigned variant : lock_variants)
        XGrabKey(display, int(key.keycode), key.modifiers | variant, DefaultRootWindow(display),
                 False, GrabModeAsync, GrabModeAsync);
    if (gdk_x11_display_error_trap_pop(gdk) != 0 && loggedRefusals_.insert(accelerator).second)
        std::fprintf(stderr,
                     "glyphwick++: another program holds the key %s; it stays with that "
                     "program (glyphwick++ --quick-capture still works)\n",
                     accelerator.c_str());
}

void X11KeyGrab::ungrab(const Key& key) {
    Display* display = x11Display();
    if (!display) return;
    GdkDisplay* gdk = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk);
    for (const unsigned variant : lock_variants)
        XUngrabKey(display, int(key.keycode), key.modifiers | variant, DefaultRootWindow(display));
    gdk_x11_display_error_trap_pop_ignored(gdk);
}

void X11KeyGrab::bind(const std::string& name, const std::string&,
                      const std::vector<std::string>& accelerators,
                      platform::ShortcutPressed pressed) {
    Binding& binding = bindings_[name];
    // Stored before the early return, so a rebind with the same keys still gets the new function.
    binding.pressed = std::move(pressed);
    // Rebinding the same keys (each change of the key window asks again) keeps the grab.
    if (binding.accelerators == accelerators && !binding.keys.empty()) return;
    // The old keys are released first; otherwise they would stay grabbed with no record left to
    // release them by.
    for (const auto& key : binding.keys)
        ungrab(key);
    binding.keys.clear();
    binding.accelerators = accelerators;
    Display* display = x11Display();
    if (!display) return;
    listen();
    for (const auto& accelerator : accelerators) {
        guint keyval = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
        const KeyCode keycode = keyval ? XKeysymToKeycode(display, keyval) : 0;
        // A string that does not parse gives keyval 0, and a symbol missing from the keyboard
        // gives key code 0. Zero must not reach XGrabKey, where it means any key.
        if (keycode == 0) continue;
        const Key key{keycode, x11Modifiers(modifiers)};
        grab(key, accelerator);
        binding.keys.push_back(key);
    }
    XFlush(display);
}

bool X11KeyGrab::keyPressed(unsigned keycode, unsigned state, std::uint32_t time) {
    // Reduces the state to the four modifiers a key can be bound with. Control and Shift with Num
    // Lock on is 4 + 1 + 16 = 21, which becomes 5 and equals the stored mask.
    const unsigned modifiers = state & ~lock_keys & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (const auto& [name, binding] : bindings_)
        for (const auto& key : binding.keys)
            if (key.keycode == keycode && key.modifiers == modifiers) {
                if (binding.pressed) binding.pressed({time, {}});
                // The first match in name order wins, and the press counts as taken even when its
                // function is empty.
                return true;
            }
    return false;
}

#else

X11KeyGrab::~X11KeyGrab() = default;
void X11KeyGrab::bind(const std::string&, const std::string&, const std::vector<std::string>&,
                      platform::ShortcutPressed) {}
bool X11KeyGrab::keyPressed(unsigned, unsigned, std::uint32_t) {
    return false;
}

#endif

} // namespace gwpp::gtk
