/*
 * Checks how udev treats several device nodes: the Magic Mouse of the given kind and /dev/uinput
 * must carry the uaccess tag, while a plain mouse, a plain keyboard and a trackpad must not.
 * checkUaccess creates the fake devices, looks up their nodes and passes the paths to expectTag,
 * which reads udev's database through udevRecord and reports mismatches to one shared Check. After
 * that it starts the program and looks up the properties of its virtual mouse in the same
 * database.
 */
#include "uaccess_check.hpp"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app_process.hpp"
#include "check.hpp"
#include "evdev_node.hpp"

namespace vmtest {
namespace {

// What udev recorded for a device node in its database, once it has processed the node: the
// lines of one kind ("G:" tags, "E:" properties), each followed by a space.
std::optional<std::string> udevRecord(const std::string& devicePath, const std::string& kind) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;
    // Character devices are filed by device number, not by path: a node with major 13 and minor 70
    // is looked up in /run/udev/data/c13:70.
    const std::string db = "/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev));
    // The record appears some time after the node, so a missing file is retried 150 times at 20
    // ms, about 3 s in total. An empty string means udev recorded the node without lines of this
    // kind; nullopt means no record could be read.
    for (int i = 0; i < 150; ++i) {
        std::ifstream in(db);
        if (in) {
            std::string tags, line;
            while (std::getline(in, line)) {
                if (line.rfind(kind, 0) == 0) tags += line.substr(kind.size()) + " ";
            }
            return tags;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void expectTag(Check& check, const std::string& what, const std::optional<std::string>& node,
               bool tagged) {
    // A missing node or record fails even when no tag is expected; otherwise a device that never
    // appeared would pass as untagged.
    if (!node) {
        check.fail(what + ": no input node");
        return;
    }
    const auto tags = udevRecord(*node, "G:");
    if (!tags) {
        check.fail(what + ": udev never recorded " + *node);
        return;
    }
    // The space udevRecord adds after each line ends the match, so a longer tag that merely begins
    // with uaccess does not count.
    const bool has = tags->find("uaccess ") != std::string::npos;
    if (has != tagged) {
        check.fail(what + ": expected " + (tagged ? "the uaccess tag" : "no uaccess tag") +
                   ", got tags: " + (tags->empty() ? "none" : *tags));
    }
}

// A Magic Trackpad (the first generation, over Bluetooth): the kernel's Magic Mouse driver binds
// it too, and the rule must leave it alone. Its descriptor is the first Magic Mouse's, which is all
// the driver's probe asks for; it answers the driver's multitouch switch on a thread of its own.
class FakeTrackpad {
  public:
    static constexpr const char* name = "Apple Wireless Trackpad";
    static constexpr const char* phys = "00:11:22:33:44:56";

    FakeTrackpad() : fd_(::open("/dev/uhid", O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open /dev/uhid");
        // The thread runs before the create request is written, so it can answer as soon as the
        // driver's probe sends its switch.
        answerer_ = std::thread([this] { answerKernel(); });
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        auto& c = ev.u.create2;
        std::snprintf(reinterpret_cast<char*>(c.name), sizeof c.name, "%s", name);
        std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "%s", phys);
        std::snprintf(reinterpret_cast<char*>(c.uniq), sizeof c.uniq, "aa:bb:cc:00:02:12");
        static constexpr uint8_t descriptor[] = {
            0x05, 0x01, 0x09, 0x02, 0xa1, 0x01, 0x85, 0x10, 0x09, 0x01, 0xa1, 0x00, 0x05, 0x09,
            0x19, 0x01, 0x29, 0x02, 0x15, 0x00, 0x25, 0x01, 0x95, 0x02, 0x75, 0x01, 0x81, 0x02,
            0x95, 0x01, 0x75, 0x06, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x16, 0x01,
            0x80, 0x26, 0xff, 0x7f, 0x75, 0x10, 0x95, 0x02, 0x81, 0x06, 0xc0, 0xc0,  // mouse
            0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x85, 0xd7, 0x09, 0x01, 0x15, 0x00, 0x26,
            0xff, 0x00, 0x75, 0x08, 0x95, 0x01, 0xb1, 0x02, 0xc0,  // the multitouch switch
        };
        c.rd_size = sizeof descriptor;
        std::memcpy(c.rd_data, descriptor, sizeof descriptor);
        c.bus = 0x05;
        c.vendor = 0x05ac;
        c.product = 0x030e;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &ev, sizeof ev);
    }

    // The order matters: the device is destroyed while the thread still answers, then the thread
    // is stopped and joined, and only then is the descriptor closed, because the thread polls it
    // until the join.
    ~FakeTrackpad() {
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &ev, sizeof ev);
        stopping_ = true;
        answerer_.join();
        ::close(fd_);
    }

    FakeTrackpad(const FakeTrackpad&) = delete;
    FakeTrackpad& operator=(const FakeTrackpad&) = delete;

  private:
    void answerKernel() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor waits for stopping_ to be noticed
            // on an idle device.
            if (::poll(&p, 1, 50) <= 0) continue;
            uhid_event ev{};
            if (::read(fd_, &ev, sizeof ev) <= 0 || ev.type != UHID_SET_REPORT) continue;
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            // The kernel matches a reply to its request by this id; the zeroed error field reports
            // success.
            reply.u.set_report_reply.id = ev.u.set_report.id;
            [[maybe_unused]] const ssize_t written = ::write(fd_, &reply, sizeof reply);
        }
    }

    const int fd_;
    // Written by the destructor and read by the answering thread, hence atomic.
    std::atomic<bool> stopping_ = false;
    std::thread answerer_;
};

}  // namespace

bool checkUaccess(Kind kind, const Program& program) {
    Check check("uaccess", kindName(kind));
    FakeMouse magic(kind, "aa:bb:cc:00:02:0" + kindName(kind));
    FakeMouse mouse(Kind::genericMouse, "aa:bb:cc:00:02:10");
    FakeMouse keyboard(Kind::genericKeyboard, "aa:bb:cc:00:02:11");
    expectTag(check, "the Magic Mouse", findNode(nodeId(kind)), true);
    expectTag(check, "/dev/uinput", std::string("/dev/uinput"), true);
    expectTag(check, "a plain mouse", findNode(nodeId(Kind::genericMouse)), false);
    expectTag(check, "a plain keyboard", findNode(nodeId(Kind::genericKeyboard)), false);
    {
        // Scoped so that the trackpad is gone before the program starts.
        FakeTrackpad trackpad;
        expectTag(check, "a Magic Trackpad",
                  findNode(NodeId{FakeTrackpad::name, FakeTrackpad::phys}), false);
    }

    AppProcess app(program.arguments("correct", kind));
    const auto output =
        app.waitFor("vm-app: ready", 10000) ? findNode(program.output(kind), 5000) : std::nullopt;
    if (check.expect("the program's virtual mouse", output.has_value())) {
        // A missing record becomes an empty string, so both property checks below fail instead of
        // being skipped.
        const auto properties = udevRecord(*output, "E:").value_or("");
        for (const char* property : {"ID_INPUT_MOUSE=1 ", "ID_BUS=bluetooth "}) {
            check.expect(std::string("the virtual mouse's udev properties: expected ") + property +
                             "in " + properties,
                         properties.find(property) != std::string::npos);
        }
    }
    return check.report();
}

}  // namespace vmtest
