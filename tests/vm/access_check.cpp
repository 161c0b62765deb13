/*
 * Checks in a virtual machine how the program copes when it cannot have the mouse at first: once
 * because udev rules deny access, once because another process holds an exclusive grab. Each check
 * creates a fake mouse, sets up the obstacle before starting the program, follows its printed
 * lines, then removes the obstacle. A two-finger press read from the program's virtual mouse
 * finally shows that it really took over. The grabbing process is the small function at the end,
 * which talks to its check through standard output.
 */
#include "access_check.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "app_process.hpp"
#include "check.hpp"
#include "scenarios.hpp"
#include "touches.hpp"

namespace vmtest {
namespace {

using S = Touch::State;

// udev applies rule files in name order, so the 99 file overrides the owner set by the 98 file.
// Mode 0600 stays in force, which leaves reading and writing to the new owner alone.
constexpr const char* rootOnlyRule = "/etc/udev/rules.d/98-vm-root-only.rules";
constexpr const char* grantRule = "/etc/udev/rules.d/99-vm-grant.rules";

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/// The sysfs paths udev is asked to re-trigger: the mouse's event node and uinput.
std::string triggered(const std::string& mouseNode) {
    // For "/dev/input/event5" this gives "/sys/class/input/event5 /sys/class/misc/uinput".
    return "/sys/class/input/" + mouseNode.substr(mouseNode.rfind('/') + 1) +
           " /sys/class/misc/uinput";
}

/// Installs (or, with empty text, removes) a rule and has udev apply the rules to the devices
/// again, as the input-access helper does.
void applyRule(const char* path, const std::string& text, const std::string& mouseNode) {
    if (text.empty()) {
        std::remove(path);
    } else {
        // The temporary stream is closed at the end of this statement, so the rule is written out
        // before udevadm reads it.
        std::ofstream(path) << text;
    }
    // The reload has to come first, or the trigger would run the old rules. --settle waits until
    // the events are handled, so the new permissions are in place on return.
    const std::string commands =
        "udevadm control --reload && udevadm trigger --settle "
        "--action=change " +
        triggered(mouseNode);
    if (std::system(commands.c_str()) != 0) throw std::runtime_error("udevadm failed");
}

/// Two fingers, the middle one landing last and pressing: the driver says left, the program
/// must say right.
void pressWithTheMiddleFinger(FakeMouse& mouse, Check& check, EvdevNode& output) {
    const Touch index = finger(0, -600, 200);
    const Touch middle = finger(1, 600, 200);
    // Drops events left from earlier, so the next drain holds only what this press causes.
    output.drain(50);
    mouse.send(press({finger(0, -600, 200, S::starts)}, false));
    sleepMs(300);
    // The index finger comes to rest well before the middle one lands, which makes the middle
    // finger the last to arrive.
    mouse.send(press({index}, false));
    sleepMs(300);
    mouse.send(press({index, finger(1, 600, 200, S::starts)}, false));
    sleepMs(60);
    mouse.send(press({index, middle}, false));
    sleepMs(60);
    // The touches are the same as in the frame before; only the button changes.
    mouse.send(press({index, middle}, true));
    check.expect("a two-finger press with the middle finger", {key(BTN_RIGHT, 1)},
                 watched(output.drain(250), Watch::buttons));
    mouse.send(press({index, middle}, false));
    check.expect("its release", {key(BTN_RIGHT, 0)}, watched(output.drain(250), Watch::buttons));
    // Both fingers are lifted, so no touch is left over for whatever follows.
    mouse.send(press({finger(0, -600, 200, S::lifted), finger(1, 600, 200, S::lifted)}, false));
    sleepMs(600);
}

/// Waits up to `ms` for a line starting with each of `prefixes`, in any order; the ones not seen.
std::vector<std::string> missing(AppProcess& app, std::vector<std::string> prefixes, int ms) {
    // One deadline covers the whole set. If the first line takes 1500 of 4000 ms, the others have
    // 2500 ms left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!prefixes.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const auto line = app.waitFor("vm-app: ", static_cast<int>(left.count()));
        if (!line) break;
        // One line strikes out each prefix it starts with, and a line that matches none is passed
        // over. It is a plain prefix test, so "vm-app: devices 1" would also accept "vm-app:
        // devices 12".
        std::erase_if(prefixes, [&](const std::string& p) { return line->rfind(p, 0) == 0; });
    }
    return prefixes;
}

/// Every line the program prints within `ms`.
std::vector<std::string> linesWithin(AppProcess& app, int ms) {
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto line = app.waitFor("vm-app: ", static_cast<int>(left.count()));
        if (!line) break;
        lines.push_back(std::move(*line));
    }
    return lines;
}

bool printed(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::ranges::any_of(lines,
                               [&prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

}  // namespace

bool checkAccessGrantedLater(Kind kind, const Program& program) {
    Check check("access granted later", kindName(kind));
    FakeMouse mouse(kind, "aa:bb:cc:00:03:0" + kindName(kind));
    const auto mouseNode = findNode(nodeId(kind));
    if (!mouseNode) throw std::runtime_error("the fake mouse has no input node");
    // In place before the program starts, so that its first attempt already meets closed devices.
    applyRule(rootOnlyRule,
              "SUBSYSTEM==\"input\", KERNEL==\"event*\", OWNER=\"root\", GROUP=\"root\", "
              "MODE=\"0600\"\nKERNEL==\"uinput\", OWNER=\"root\", GROUP=\"root\", MODE=\"0600\"\n",
              *mouseNode);
    {
        // The program's object lives in this inner block so that it is gone before the rules are
        // taken away.
        AppProcess app(program.arguments("wait-for-access", kind));
        check.expect("the program waits for access",
                     app.waitFor("vm-app: waiting for access", 10000).has_value());
        // Grants only event nodes that belong to the magicmouse driver, plus uinput; other input
        // devices stay with root.
        applyRule(grantRule,
                  "SUBSYSTEM==\"input\", KERNEL==\"event*\", DRIVERS==\"magicmouse\", "
                  "OWNER=\"nobody\"\nKERNEL==\"uinput\", OWNER=\"nobody\"\n",
                  *mouseNode);
        // Two seconds on a real machine; an emulated one gets some slack. The tap starts and
        // the touches are read, in whichever order.
        for (const std::string& line : missing(app, {"vm-app: ready", "vm-app: devices 1"}, 4000))
            check.fail("once access is there, no line \"" + line + "\"");
        const auto output = findNode(program.output(kind), 3000);
        // The result also guards the dereference below: without a node, the press is skipped and
        // the check has already failed.
        if (check.expect("a virtual mouse once access is there", output.has_value())) {
            EvdevNode node(*output);
            sleepMs(500);  // an emulated machine under load may still be taking the mouse on
            pressWithTheMiddleFinger(mouse, check, node);
        }
    }
    // The grant goes first, so the devices are closed again until the second call restores the
    // machine's own rules.
    applyRule(grantRule, "", *mouseNode);
    applyRule(rootOnlyRule, "", *mouseNode);
    return check.report();
}

bool checkHeldElsewhere(Kind kind, const Program& program) {
    Check check("held elsewhere", kindName(kind));
    FakeMouse mouse(kind, "aa:bb:cc:00:04:0" + kindName(kind));
    const auto mouseNode = findNode(nodeId(kind));
    if (!mouseNode) throw std::runtime_error("the fake mouse has no input node");
    // Held by pointer so that it can be ended halfway through the check.
    auto grabber = std::make_unique<AppProcess>(std::vector<std::string>{"grab", *mouseNode});
    // The program may start only after the grab is confirmed, or it could take the mouse first.
    if (!grabber->waitFor("vm-grab: holding", 5000)) {
        check.fail("the grabbing program could not grab the mouse");
        return check.report();
    }

    AppProcess app(program.arguments("correct", kind));
    // Several watchdog periods, from the start.
    const std::vector<std::string> lines = linesWithin(app, 5000);
    // All four expectations search the same five seconds of output, so the two absences cover the
    // whole period in which the mouse was held.
    check.expect("the program starts while the mouse is held", printed(lines, "vm-app: ready"));
    check.expect("the program says the mouse is held", printed(lines, "vm-app: held 1"));
    check.expect("the tap is not switched off while the mouse is held",
                 !printed(lines, "vm-app: tap stopped"));
    check.expect("the watchdog has no tap to switch on again while the mouse is held",
                 !printed(lines, "vm-app: watchdog re-enabled the tap"));

    grabber.reset();  // lets go
    // Nothing tells the program that the mouse is free; it has to find out by itself within this
    // time.
    check.expect("the program takes the mouse once it is free",
                 app.waitFor("vm-app: held 0", 2500).has_value());
    const auto output = findNode(program.output(kind), 3000);
    if (check.expect("the program's virtual mouse", output.has_value())) {
        EvdevNode node(*output);
        pressWithTheMiddleFinger(mouse, check, node);
    }
    check.expect("the program is still running", app.alive());
    return check.report();
}

int runGrabber(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    // EVIOCGRAB sends the device's events to this descriptor alone and fails while another one
    // holds the grab.
    if (fd < 0 || ::ioctl(fd, EVIOCGRAB, 1) != 0) {
        std::printf("vm-grab: failed\n");
        return 1;
    }
    std::printf("vm-grab: holding\n");
    // Standard output to a pipe is buffered, so without the flush the line would stay here during
    // the pause and the waiting check would time out.
    std::fflush(stdout);
    // With a handler set, SIGTERM makes pause return instead of ending the process, so the close
    // and the exit status 0 are reached.
    signal(SIGTERM, [](int) {});
    ::pause();
    ::close(fd);  // the grab ends with it
    return 0;
}

}  // namespace vmtest
