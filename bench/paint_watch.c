// Starts a program and reports how long until the X screen first shows a given
// colour over at least a number of pixels: the first frame that holds the
// sign-in button, read from the X server itself. The program is left running.
//   tallyra_paint_watch RRGGBB MIN_PIXELS TIMEOUT_S PROGRAM [ARGUMENT...]
// prints "MILLISECONDS PID"; exits 1 when the program ends or time runs out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long count_colour(Display* display, Window root, int width, int height,
                         unsigned long colour) {
    XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == NULL) {
        return 0;
    }
    long count = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            count += (XGetPixel(image, x, y) & 0xffffff) == colour;
        }
    }
    XDestroyImage(image);
    return count;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s RRGGBB MIN_PIXELS TIMEOUT_S PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const unsigned long colour = strtoul(argv[1], NULL, 16);
    const long min_pixels = atol(argv[2]);
    const double timeout_ms = atof(argv[3]) * 1e3;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));

    // A window of the previous run may still be going away.
    for (int i = 0; count_colour(display, root, width, height, colour) >= min_pixels; i++) {
        if (i == 500) {
            fprintf(stderr, "the screen already shows the colour\n");
            return 1;
        }
        usleep(10000);
    }

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        // The program must not hold our output open: whoever reads it waits
        // for us, not for the program.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(argv[4], argv + 4);
        perror(argv[4]);
        _exit(127);
    }
    while (now_ms() - start < timeout_ms) {
        if (waitpid(child, NULL, WNOHANG) == child) {
            fprintf(stderr, "%s ended before it painted\n", argv[4]);
            return 1;
        }
        if (count_colour(display, root, width, height, colour) >= min_pixels) {
            printf("%.0f %d\n", now_ms() - start, (int)child);
            return 0;
        }
        usleep(5000);
    }
    fprintf(stderr, "%s did not paint within %s s\n", argv[4], argv[3]);
    kill(child, SIGTERM);
    return 1;
}
