// Switches the X keyboard to another layout group, as a desktop's layout switcher does: the map
// stays, the group in use changes. Usage: dulcora_LockGroup <group>, with DISPLAY set.
#include <X11/XKBlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <group 0 to 3>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const bool locked =
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(std::atoi(argv[1]))) == True;
    XSync(display, False);
    XCloseDisplay(display);
    return locked ? 0 : 1;
}
