// A small X11 client for the desktop tests:
//   desktop_x11_tool close WINDOW_ID   asks a window to close, as a window manager would
//   desktop_x11_tool grab KEY SECONDS  holds Super+Alt+KEY for that long, as another program
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
}

int grab_chord(Display* display, const char* key, int seconds) {
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
    XGrabKey(display, code, Mod4Mask | Mod1Mask, DefaultRootWindow(display), True, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    sleep(static_cast<unsigned>(seconds));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s close WINDOW | grab KEY SECONDS\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int result = 2;
    if (std::strcmp(argv[1], "close") == 0) {
        result = close_window(display, static_cast<Window>(std::stoul(argv[2], nullptr, 0)));
    } else if (std::strcmp(argv[1], "grab") == 0 && argc >= 4) {
        result = grab_chord(display, argv[2], std::atoi(argv[3]));
    }
    XCloseDisplay(display);
    return result;
}
