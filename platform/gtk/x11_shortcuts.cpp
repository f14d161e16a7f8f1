#include "platform/gtk/x11_shortcuts.hpp"

#include <gdk/gdkx.h>
// After every other header: Xlib defines macros such as None and Status.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <string>

namespace platform::gtk {

namespace {

// A chord must work whatever the state of Caps Lock and Num Lock.
constexpr unsigned lock_masks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned chord_masks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(std::uint8_t modifiers) {
    unsigned mask = 0;
    if (modifiers & modifier_super) {
        mask |= Mod4Mask;
    }
    if (modifiers & modifier_alt) {
        mask |= Mod1Mask;
    }
    if (modifiers & modifier_control) {
        mask |= ControlMask;
    }
    if (modifiers & modifier_shift) {
        mask |= ShiftMask;
    }
    return mask;
}

} // namespace

Result<std::unique_ptr<X11Shortcuts>> X11Shortcuts::create(App& app) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        return make_error("global shortcuts need an X11 display, and this session has none "
                          "(a Wayland session needs XWayland for them)");
    }
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    return std::unique_ptr<X11Shortcuts>(new X11Shortcuts(app, display, root));
}

X11Shortcuts::X11Shortcuts(App& app, GdkDisplay* display, GdkWindow* root)
    : m_app(app), m_display(display), m_root(root) {
    gdk_window_add_filter(m_root, filter, this);
}

X11Shortcuts::~X11Shortcuts() {
    gdk_window_remove_filter(m_root, filter, this);
    for (const auto& grab : m_grabs) {
        ungrab(grab.keycode, grab.modifiers);
    }
    XFlush(GDK_DISPLAY_XDISPLAY(m_display));
}

void X11Shortcuts::ungrab(unsigned keycode, unsigned modifiers) {
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(m_display);
    const ::Window root = GDK_WINDOW_XID(m_root);
    for (unsigned lock : lock_masks) {
        XUngrabKey(xdisplay, static_cast<int>(keycode), modifiers | lock, root);
    }
}

Result<void> X11Shortcuts::grab(const Shortcut& shortcut) {
    if (shortcut.key < 'A' || shortcut.key > 'Z') {
        return make_error(std::string("the key ") + shortcut.key + " cannot be a global shortcut");
    }
    for (const auto& grab : m_grabs) {
        if (grab.shortcut == shortcut) {
            return ok();
        }
    }
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(m_display);
    const KeySym symbol = XK_a + (shortcut.key - 'A');
    const KeyCode keycode = XKeysymToKeycode(xdisplay, symbol);
    if (keycode == 0) {
        return make_error(std::string("the keyboard has no key ") + shortcut.key);
    }
    const unsigned modifiers = x_modifiers(shortcut.modifiers);
    const ::Window root = GDK_WINDOW_XID(m_root);

    // X reports a grab that another client holds as an asynchronous BadAccess;
    // the trap and XSync make it an answer to this call.
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned lock : lock_masks) {
        // owner_events False: the press comes to the root window even while
        // one of our own windows has the focus, so the page never sees it.
        XGrabKey(xdisplay, keycode, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(xdisplay, False);
    const int error = gdk_x11_display_error_trap_pop(m_display);
    if (error != 0) {
        // Drop the variants that did succeed; XUngrabKey never touches
        // another client's grab.
        gdk_x11_display_error_trap_push(m_display);
        ungrab(keycode, modifiers);
        gdk_x11_display_error_trap_pop_ignored(m_display);
        if (error == BadAccess) {
            return make_error("another program already holds this key chord");
        }
        return make_error("the X server refused the key grab (X error " + std::to_string(error) +
                          ")");
    }
    m_grabs.push_back(Grab{shortcut, keycode, modifiers});
    return ok();
}

GdkFilterReturn X11Shortcuts::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) {
        return GDK_FILTER_CONTINUE;
    }
    return static_cast<X11Shortcuts*>(self)->on_key(event->type == KeyPress, event->xkey.keycode,
                                                    event->xkey.state);
}

GdkFilterReturn X11Shortcuts::on_key(bool press, unsigned keycode, unsigned state) {
    for (auto& grab : m_grabs) {
        if (grab.keycode != keycode) {
            continue;
        }
        if (press && (state & chord_masks) == grab.modifiers) {
            // A held chord repeats its press; it counts once.
            if (!grab.pressed) {
                grab.pressed = true;
                m_app.dispatch_shortcut(grab.shortcut, ShortcutState::pressed);
            }
            return GDK_FILTER_REMOVE;
        }
        // The release usually comes after the modifiers are up: match it by
        // the key alone.
        if (!press && grab.pressed) {
            grab.pressed = false;
            m_app.dispatch_shortcut(grab.shortcut, ShortcutState::released);
            return GDK_FILTER_REMOVE;
        }
    }
    return GDK_FILTER_CONTINUE;
}

} // namespace platform::gtk
