/*
 * Creates fake HID devices through /dev/uhid, so that the kernel's own drivers bind to them and
 * produce real input nodes. A create event carries the identity and report descriptor; a second
 * thread then answers the driver's feature requests while create waits for the bind announcement.
 * After that, send encodes a report in the layout of the mouse's generation and sendRaw passes it
 * to the kernel. Both threads use the same descriptor, and lock_ guards the captured mode switch.
 */
#include "fake_mouse.hpp"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "clock_ns.hpp"

namespace vmtest {
namespace {

constexpr uint16_t busBluetooth = 0x05;
constexpr uint16_t busUsb = 0x03;
// The descriptor announces this id and answerKernel recognises the battery query by it, so both
// must use the same value.
constexpr uint8_t batteryReportId = 0x47;
constexpr const char* fakePhys = "00:11:22:33:44:55";  // the host adapter's address

// Bus, vendor and product are what the kernel chooses a driver by. The two touch fields serve
// encode alone and are zero for the plain devices.
struct Identity {
    const char* name;
    uint16_t bus;
    uint32_t vendor;
    uint32_t product;
    uint8_t touchReportId;
    size_t touchHeader;  // bytes before the first touch
};

Identity identity(Kind kind) {
    switch (kind) {
        case Kind::magicMouse1:
            return {"Apple Magic Mouse", busBluetooth, 0x05ac, 0x030d, 0x29, 6};
        case Kind::magicMouse2:
            return {"Magic Mouse 2", busBluetooth, 0x004c, 0x0269, 0x12, 14};
        case Kind::genericMouse:
            return {"Plain Test Mouse", busUsb, 0x1234, 0x5678, 0, 0};
        case Kind::genericKeyboard:
            return {"Plain Test Keyboard", busUsb, 0x1234, 0x5679, 0, 0};
    }
    return {};
}

// Byte by byte: GCC 12 misreads bulk inserts into a freshly built vector as out of bounds.
void put(std::vector<uint8_t>& d, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        d.push_back(b);
}

// A mouse application collection (two buttons, 16-bit relative X/Y) in report `id`.
std::vector<uint8_t> mouseCollection(uint8_t id, bool battery) {
    std::vector<uint8_t> d;
    put(d,
        {
            0x05, 0x01, 0x09, 0x02, 0xa1, 0x01,  // Generic Desktop, Mouse, Application
            0x85, id,                            // Report ID
            0x09, 0x01, 0xa1, 0x00,              // Pointer, Physical
            0x05, 0x09, 0x19, 0x01, 0x29, 0x02,  // Buttons 1-2
            0x15, 0x00, 0x25, 0x01, 0x95, 0x02, 0x75, 0x01, 0x81, 0x02,  // 2 x 1 bit, Data Var Abs
            0x95, 0x01, 0x75, 0x06, 0x81, 0x03,                          // padding
            0x05, 0x01, 0x09, 0x30, 0x09, 0x31,                          // X, Y
            0x16, 0x01, 0x80, 0x26, 0xff, 0x7f, 0x75, 0x10, 0x95, 0x02, 0x81, 0x06,  // 16 bit, Rel
            0xc0,                                                                    // Physical
        });
    if (battery) {
        // A battery strength feature: hid-input turns it into a power supply it queries.
        put(d, {0x85, batteryReportId, 0x05, 0x06, 0x09, 0x20, 0x15, 0x00, 0x25, 0x64, 0x75, 0x08,
                0x95, 0x01, 0xb1, 0x02});
    }
    // Closed only after the optional battery feature, so that the feature belongs to the mouse's
    // own collection.
    put(d, {0xc0});  // Application
    return d;
}

// The vendor feature report the driver writes to switch the mouse into multitouch mode.
std::vector<uint8_t> vendorFeature(uint8_t id, uint8_t bytes) {
    return {0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x85,  id,   0x09, 0x01, 0x15,
            0x00, 0x26, 0xff, 0x00, 0x75, 0x08, 0x95, bytes, 0xb1, 0x02, 0xc0};
}

std::vector<uint8_t> keyboard() {
    return {0x05, 0x01, 0x09, 0x06, 0xa1, 0x01, 0x05, 0x07, 0x19, 0xe0, 0x29, 0xe7,
            0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01,
            0x75, 0x08, 0x81, 0x03, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,
            0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xc0};
}

// The Magic Mouse kinds get a second collection for the vendor feature; the plain kinds consist of
// a single one.
std::vector<uint8_t> descriptor(Kind kind, bool battery) {
    std::vector<uint8_t> d;
    auto append = [&d](const std::vector<uint8_t>& part) {
        for (uint8_t b : part)
            d.push_back(b);
    };
    switch (kind) {
        case Kind::magicMouse1:
            append(mouseCollection(0x10, battery));
            // The byte count leaves out the report id: the driver's request arrives as d7 01 here
            // and as f1 02 01 for the other generation, which is what checkDriver compares.
            append(vendorFeature(0xd7, 1));
            break;
        case Kind::magicMouse2:
            append(mouseCollection(0x12, battery));
            append(vendorFeature(0xf1, 2));
            break;
        case Kind::genericMouse: {
            d = mouseCollection(0x01, battery);
            break;
        }
        // This descriptor has no battery feature, so a charge passed for a keyboard is not
        // announced to the kernel.
        case Kind::genericKeyboard:
            d = keyboard();
            break;
    }
    return d;
}

uint8_t stateByte(Touch::State state) {
    switch (state) {
        case Touch::State::starts:
            return 0x30;
        case Touch::State::touching:
            return 0x40;
        case Touch::State::lifted:
            return 0x00;
    }
    return 0;
}

// Eight bytes per touch; positions are 12-bit two's complement with y sent negated.
void encodeTouch(const Touch& t, uint8_t* out) {
    // Masking gives the 12-bit form, good for -2048 to 2047. For x = -600 and y = 200 the fields
    // are da8 and f38 in hex, so the first three bytes become a8, 8d and f3: the middle byte holds
    // the top of x and the bottom of y.
    const int x = t.x & 0xfff;
    const int y = -t.y & 0xfff;
    const int major = 40;  // driver units are these times four
    const int size = t.firm ? 20 : 4;
    const int orientation = 0;
    out[0] = static_cast<uint8_t>(x & 0xff);
    out[1] = static_cast<uint8_t>((x >> 8) | ((y & 0xf) << 4));
    out[2] = static_cast<uint8_t>(y >> 4);
    out[3] = static_cast<uint8_t>(major);
    out[4] = static_cast<uint8_t>(major * 3 / 4);
    // The four-bit touch id is split over two bytes, its low two bits above the size. Id 5 with
    // size 20 gives 54 in hex here and leaves a 1 for the low bits of the next byte. Ids above 15
    // would wrap.
    out[5] = static_cast<uint8_t>((size & 0x3f) | ((t.id & 0x3) << 6));
    // Orientation is sent with an offset of 32, so the neutral 0 travels as 32.
    out[6] = static_cast<uint8_t>(((t.id >> 2) & 0x3) | ((32 - orientation) << 2));
    out[7] = stateByte(t.state);
}

}  // namespace

// These strings also have a use beyond the result lines: checkBattery appends the generation's
// digit to form a device address.
std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::magicMouse1:
            return "1";
        case Kind::magicMouse2:
            return "2";
        case Kind::genericMouse:
            return "plain mouse";
        case Kind::genericKeyboard:
            return "plain keyboard";
    }
    return {};
}

std::string evdevName(Kind kind) {
    return identity(kind).name;
}

// All fakes share one phys, so two of the same kind cannot be told apart by this id; only their
// uniq differs.
NodeId nodeId(Kind kind) {
    return {evdevName(kind), fakePhys};
}

FakeMouse::FakeMouse(Kind kind, std::string uniq, std::optional<int> batteryPercent)
    : kind_(kind), uniq_(std::move(uniq)), batteryPercent_(batteryPercent) {
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open /dev/uhid");
    // The thread has to run before create, which blocks until the driver's probe is done, while
    // the probe itself waits for answers from this thread.
    reader_ = std::thread([this] { answerKernel(); });
    create();
}

FakeMouse::~FakeMouse() {
    unplug();
    // The thread sees the flag after at most one 50 ms poll. It must be joined before the
    // descriptor it polls is closed.
    stopping_ = true;
    reader_.join();
    ::close(fd_);
}

// One write carries one whole event, so a short count is treated as a failure too.
void FakeMouse::write(const void* event, size_t size) {
    if (::write(fd_, event, size) != static_cast<ssize_t>(size)) {
        throw std::system_error(errno, std::generic_category(), "write /dev/uhid");
    }
}

void FakeMouse::create() {
    const Identity id = identity(kind_);
    // The battery feature is described only when a charge was given; otherwise the kernel has no
    // battery to ask about.
    const std::vector<uint8_t> rd = descriptor(kind_, batteryPercent_.has_value());
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    auto& c = ev.u.create2;
    // snprintf cuts text that is too long for the fixed field and still ends it with a zero byte.
    std::snprintf(reinterpret_cast<char*>(c.name), sizeof c.name, "%s", id.name);
    std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "%s", fakePhys);
    std::snprintf(reinterpret_cast<char*>(c.uniq), sizeof c.uniq, "%s", uniq_.c_str());
    c.rd_size = static_cast<uint16_t>(rd.size());
    c.bus = id.bus;
    c.vendor = id.vendor;
    c.product = id.product;
    std::memcpy(c.rd_data, rd.data(), rd.size());
    {
        // Emptied before the device exists, so that after a replug modeSwitch shows what the new
        // probe sent and not the request of the previous one.
        std::lock_guard guard(lock_);
        modeSwitch_.clear();
    }
    // The kernel drops every report that arrives while the driver's probe runs (the Magic Mouse
    // driver's includes the multitouch switch and its answer), so the fake is ready only once the
    // probe has returned, which the kernel announces with the device's "bind" event.
    const int uevents = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl kernelEvents{};
    kernelEvents.nl_family = AF_NETLINK;
    // Group 1 carries the kernel's own announcements, which arrive without udev having to process
    // them first.
    kernelEvents.nl_groups = 1;
    if (uevents < 0 ||
        ::bind(uevents, reinterpret_cast<sockaddr*>(&kernelEvents), sizeof kernelEvents) != 0) {
        if (uevents >= 0) ::close(uevents);
        throw std::system_error(errno, std::generic_category(), "kernel uevent socket");
    }
    // The socket is already listening at this point. Created the other way round, a quick probe
    // could announce its bind before anyone heard it, and the wait would run into its timeout.
    write(&ev, sizeof ev);
    const bool bound = waitForBind(uevents, 10000);
    ::close(uevents);
    if (!bound)
        throw std::runtime_error("the driver never finished binding the fake " + kindName(kind_));
}

bool FakeMouse::waitForBind(int uevents, int timeoutMs) const {
    // The address tells this device from others that bind meanwhile; two fakes with the same uniq
    // would look alike here.
    const std::string uniq = "HID_UNIQ=" + uniq_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Unrelated events wake the poll as well, so the remaining time is recomputed for every
        // message.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{uevents, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char message[8192];
        const ssize_t size = ::recv(uevents, message, sizeof message, 0);
        // A failed receive, such as after a queue overflow, is not final: the loop goes on until
        // the deadline.
        if (size <= 0) continue;
        // "ACTION@DEVPATH" and then KEY=VALUE fields, each ended by a zero byte.
        bool bind = false;
        bool hid = false;
        bool ours = false;
        for (const char* field = message; field < message + size; field += std::strlen(field) + 1) {
            const std::string_view text(field, strnlen(field, size_t(message + size - field)));
            bind = bind || text == "ACTION=bind";
            hid = hid || text == "SUBSYSTEM=hid";
            ours = ours || text == uniq;
        }
        // All three must stand in the same message. The mouse's input nodes belong to another
        // subsystem, and its "add" event comes with a different action, so neither ends the wait.
        if (bind && hid && ours) return true;
    }
}

// Destroys the kernel's device but keeps the descriptor and the answering thread, so plug can
// create the mouse again on the same handle.
void FakeMouse::unplug() {
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    write(&ev, sizeof ev);
}

// The mouse returns with the same kind, address and charge, and the call comes back only after the
// driver has bound it again.
void FakeMouse::plug() {
    create();
}

// Returns a copy made under the lock, as the answering thread may replace the bytes at any moment.
std::vector<uint8_t> FakeMouse::modeSwitch() const {
    std::lock_guard guard(lock_);
    return modeSwitch_;
}

// A request can outlive the device (udev reads the battery as the device goes): the kernel then
// refuses the answer, which is harmless.
void FakeMouse::answer(const uhid_event& reply) {
    [[maybe_unused]] const ssize_t written = ::write(fd_, &reply, sizeof reply);
}

// Runs on its own thread: the driver's probe waits for the answer to its feature request.
void FakeMouse::answerKernel() {
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The short timeout is there for stopping_: without it an idle device would keep the
        // thread in poll and the destructor stuck in join.
        if (::poll(&p, 1, 50) <= 0) continue;
        uhid_event ev{};
        if (::read(fd_, &ev, sizeof ev) <= 0) continue;
        if (ev.type == UHID_SET_REPORT) {
            const auto& req = ev.u.set_report;
            {
                std::lock_guard guard(lock_);
                // The request is kept whole, report id first, and stored before the reply goes
                // out, so it is in place by the time the probe can continue.
                modeSwitch_.assign(req.data, req.data + req.size);
            }
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            // The kernel pairs a reply with its waiting request by this id.
            reply.u.set_report_reply.id = req.id;
            reply.u.set_report_reply.err = 0;
            answer(reply);
        } else if (ev.type == UHID_GET_REPORT) {
            const auto& req = ev.u.get_report;
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            reply.u.get_report_reply.id = req.id;
            if (req.rnum == batteryReportId && batteryPercent_) {
                reply.u.get_report_reply.err = 0;
                // The size counts the report id as well as the charge: 57 percent is sent as 47 39
                // in hex.
                reply.u.get_report_reply.size = 2;
                reply.u.get_report_reply.data[0] = batteryReportId;
                reply.u.get_report_reply.data[1] = static_cast<uint8_t>(*batteryPercent_);
            } else {
                // Other feature requests, and battery queries to a fake without a charge, are
                // refused at once instead of leaving the kernel to wait for its own timeout.
                reply.u.get_report_reply.err = EIO;
            }
            answer(reply);
        }
    }
}

std::vector<uint8_t> FakeMouse::encode(const MouseReport& r) {
    const Identity id = identity(kind_);
    // Eight bytes for each touch follow the header: two touches on the second generation make 14 +
    // 16 = 30 bytes. Header bytes not set below stay zero.
    std::vector<uint8_t> out(id.touchHeader + 8 * r.touches.size(), 0);
    out[0] = id.touchReportId;
    const int buttons = (r.left ? 1 : 0) | (r.right ? 2 : 0);
    // Each report moves the clock on by 1000 units. Its low 18 bits are sent, split 2, 8 and 8: a
    // value of 2000 goes out as 0, f4 and 01 in hex.
    const uint32_t ts = timestamp_ += 1000;
    if (kind_ == Kind::magicMouse1) {
        // Motion has ten bits on this generation, -512 to 511. For dx = -3 the field is 3fd in
        // hex: fd goes into byte 1 and the upper 3 into byte 3, beside the buttons.
        const int dx = r.dx & 0x3ff;
        const int dy = r.dy & 0x3ff;
        out[1] = static_cast<uint8_t>(dx & 0xff);
        out[2] = static_cast<uint8_t>(dy & 0xff);
        out[3] =
            static_cast<uint8_t>(buttons | ((dx >> 8) << 2) | ((dy >> 8) << 4) | ((ts & 3) << 6));
        out[4] = static_cast<uint8_t>(ts >> 2);
        out[5] = static_cast<uint8_t>(ts >> 10);
    } else {
        out[1] = static_cast<uint8_t>(buttons);
        // Here motion takes sixteen bits, low byte first: dx = -3 becomes fd ff.
        out[2] = static_cast<uint8_t>(r.dx & 0xff);
        out[3] = static_cast<uint8_t>((r.dx >> 8) & 0xff);
        out[4] = static_cast<uint8_t>(r.dy & 0xff);
        out[5] = static_cast<uint8_t>((r.dy >> 8) & 0xff);
        out[11] = static_cast<uint8_t>((ts & 3) << 6);
        out[12] = static_cast<uint8_t>(ts >> 2);
        out[13] = static_cast<uint8_t>(ts >> 10);
    }
    for (size_t i = 0; i < r.touches.size(); ++i)
        encodeTouch(r.touches[i], &out[id.touchHeader + 8 * i]);
    return out;
}

// Sends the bytes exactly as given, so a caller can also hand over reports that encode would not
// build.
void FakeMouse::sendRaw(const std::vector<uint8_t>& bytes) {
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    ev.u.input2.size = static_cast<uint16_t>(bytes.size());
    std::memcpy(ev.u.input2.data, bytes.data(), bytes.size());
    write(&ev, sizeof ev);
}

uint64_t FakeMouse::send(const MouseReport& report) {
    const std::vector<uint8_t> bytes = encode(report);
    // Taken before the write, so the returned time comes before the kernel handles the report, and
    // a delay measured from it includes the write itself.
    const uint64_t at = monotonicNs();
    sendRaw(bytes);
    return at;
}

}  // namespace vmtest
