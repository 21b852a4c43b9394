/* Starts a program and prints, in milliseconds, how long it took until a new top-level window was mapped on the
 * display: the start-up benchmark's stopwatch. The program is left running; its process id is printed after the
 * time. Usage: first-map PROGRAM [ARGUMENT…]; exits 1 when no window came within 30 s. */
#define _POSIX_C_SOURCE 200809L
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: first-map PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "first-map: no display\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    /* Not SubstructureRedirect: the window manager holds that one. */
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL);
    free(sync);

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        /* The program's output goes to our error output: whoever reads our output reads the time alone, and
         * does not wait for the program to end. */
        dup2(2, 1);
        execvp(argv[1], argv + 1);
        perror("first-map: exec");
        _exit(127);
    }
    struct pollfd watched = {xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(connection)) != NULL) {
            const int type = event->response_type & 0x7f;
            free(event);
            if (type == XCB_MAP_NOTIFY) {
                printf("%.0f %d\n", now_ms() - start, (int)child);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection)) return 1;
        const int left = 30000 - (int)(now_ms() - start);
        if (left <= 0 || poll(&watched, 1, left) <= 0) {
            printf("timeout %d\n", (int)child);
            return 1;
        }
    }
}
