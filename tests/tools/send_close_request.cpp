// Sends a top-level window the close request that a window manager sends when the user
// clicks the title bar's close button (a WM_DELETE_WINDOW client message). The tests' X
// server runs no window manager, so this stands in for one.
//   send_close_request WINDOW-ID
#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: send_close_request WINDOW-ID\n";
        return 2;
    }
    char* end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        std::cerr << "send_close_request: not a window id: " << argv[1] << '\n';
        return 2;
    }
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display) {
        std::cerr << "send_close_request: cannot open the display\n";
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(display.get(), window, False, NoEventMask, &event) == 0) {
        std::cerr << "send_close_request: the request could not be sent\n";
        return 1;
    }
    XSync(display.get(), False);
    return 0;
}
