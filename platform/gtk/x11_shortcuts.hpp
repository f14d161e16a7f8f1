#pragma once
// Global shortcuts as passive key grabs on the X11 root window, for X11
// sessions; Wayland gives a program no such grabs (see portal_shortcuts).

#include "platform/shell.hpp"

#include <gdk/gdk.h>
#include <memory>
#include <vector>

namespace platform::gtk {

class X11Shortcuts {
public:
    // Fails when GDK does not run on X11.
    static Result<std::unique_ptr<X11Shortcuts>> create(App& app);
    ~X11Shortcuts();
    X11Shortcuts(const X11Shortcuts&) = delete;
    X11Shortcuts& operator=(const X11Shortcuts&) = delete;

    // Fails when another program holds the chord.
    Result<void> grab(const Shortcut& shortcut);

private:
    struct Grab {
        Shortcut shortcut;
        unsigned keycode;
        unsigned modifiers;
        bool pressed = false;
    };

    X11Shortcuts(App& app, GdkDisplay* display, GdkWindow* root);
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
    GdkFilterReturn on_key(bool press, unsigned keycode, unsigned state);
    void ungrab(unsigned keycode, unsigned modifiers);

    App& m_app;
    GdkDisplay* m_display;
    GdkWindow* m_root;
    std::vector<Grab> m_grabs;
};

} // namespace platform::gtk
