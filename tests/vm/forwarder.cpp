/*
 * Grabs the fake mouse's event node, creates a uinput mouse with buttons and wheel axes, then
 * copies events one by one until reading ends or a write fails.
 */
#include "forwarder.hpp"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "evdev_node.hpp"

namespace vmtest {

int runForwarder(Kind kind) {
    const auto node = findNode(nodeId(kind));
    if (!node) return 1;
    const int in = ::open(node->c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || ::ioctl(in, EVIOCGRAB, 1) != 0) return 1;

    ::ioctl(out, UI_SET_EVBIT, EV_KEY);
    for (int code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
        ::ioctl(out, UI_SET_KEYBIT, code);
    ::ioctl(out, UI_SET_EVBIT, EV_REL);
    // The kernel drops events whose codes were not declared before UI_DEV_CREATE, so notch and
    // high-resolution wheel axes are both listed.
    for (int code : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) {
        ::ioctl(out, UI_SET_RELBIT, code);
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::snprintf(setup.name, sizeof setup.name, "%s", forwarderNode.name.c_str());
    ::ioctl(out, UI_SET_PHYS, forwarderNode.phys.c_str());
    if (::ioctl(out, UI_DEV_SETUP, &setup) != 0 || ::ioctl(out, UI_DEV_CREATE) != 0) return 1;
    // Printed only once the virtual mouse exists, because the test driver looks for it after this
    // line; the flush gets it through a buffered pipe at once.
    std::printf("vm-app: ready\n");
    std::fflush(stdout);

    input_event events[64];
    for (;;) {
        const ssize_t n = ::read(in, events, sizeof events);
        if (n <= 0) return 0;
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) {
            const input_event& e = events[i];
            // SYN_REPORT must be copied too: readers of the virtual mouse get a frame only when it
            // ends.
            if (e.type == EV_KEY || e.type == EV_REL ||
                (e.type == EV_SYN && e.code == SYN_REPORT)) {
                if (::write(out, &e, sizeof e) != sizeof e) return 1;
            }
        }
    }
}

}  // namespace vmtest
