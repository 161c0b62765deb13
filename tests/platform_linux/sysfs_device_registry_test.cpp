/*
 * Checks how mouse batteries are found and read in sysfs, using a small tree of real files and
 * links in a temporary folder. Each test adds mice, hangs power supplies under the device folders
 * it gets back, and reads through a registry rooted at that tree. The registry lists the matching
 * devices and BatteryReader picks the reading from them, so most tests see the two working
 * together. The tree is built afresh for each test and removed after it.
 */
#include "platform/linux/sysfs_device_registry.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "multitouch_bridge/battery_reader.hpp"

namespace clickvane {
namespace {

namespace fs = std::filesystem;

/// A sysfs tree in a temporary folder, laid out as the kernel lays out a Bluetooth HID mouse.
class FakeSysfs : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() replaces the six X in place, so root_ may be taken from the string only after
        // the call.
        std::string pattern = (fs::temp_directory_path() / "clickvane-sysfs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "class" / "input");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The parent folders are made first because a file stream does not create them. The newline
    // ends the text as in a sysfs attribute, so the reader has to cope with it.
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }

    /// Adds event node `event` of a HID device; returns the HID device's folder.
    fs::path addMouse(int event, const std::string& vendor, const std::string& product,
                      const std::string& uniq) {
        // Event 3 of 004c:0269 becomes 0005:004c:0269.3/input/input13/event3 under the uhid
        // folder.
        const fs::path hid = root_ / "devices" / "virtual" / "misc" / "uhid" /
                             ("0005:" + vendor + ":" + product + "." + std::to_string(event));
        const fs::path input = hid / "input" / ("input" + std::to_string(event + 10));
        const fs::path node = input / ("event" + std::to_string(event));
        write(input / "name", "Magic Mouse 2");
        write(input / "uniq", uniq);
        write(input / "id" / "vendor", vendor);
        write(input / "id" / "product", product);
        write(input / "id" / "bustype", "0005");
        fs::create_directories(node);
        // Relative targets start from the folder that holds the link: here two levels up from
        // input13 is the HID device, and below one level up from event3 is input13. Thus
        // class/input/event3/device/device leads to the HID folder, where the battery is.
        fs::create_directory_symlink("../..", input / "device");
        fs::create_directory_symlink("..", node / "device");
        fs::create_directory_symlink(node, root_ / "class" / "input" / node.filename());
        return hid;
    }

    static void addBattery(const fs::path& hid, const std::string& name,
                           const std::string& capacity, const std::string& status) {
        const fs::path supply = hid / "power_supply" / name;
        fs::create_directories(supply);
        // An empty capacity leaves the file out altogether, which is a different case from a file
        // that says 0.
        if (!capacity.empty()) write(supply / "capacity", capacity);
        write(supply / "status", status);
    }

    std::optional<MouseBattery> read() const {
        return BatteryReader::read(SysfsDeviceRegistry(root_));
    }

    fs::path root_;
};

TEST_F(FakeSysfs, ReadsTheMagicMousesBatteryWhateverItsEntryIsCalled) {
    const fs::path hid = addMouse(3, "004C", "0269", "d0:a6:37:00:00:01");
    addBattery(hid, "hid-d0:a6:37:00:00:01-battery", "64", "Charging");
    EXPECT_EQ(read(), (MouseBattery{64, SysfsDeviceRegistry::charging, "d0:a6:37:00:00:01"}));

    // The new entry name holds no address, so the address still expected below has to come from
    // the input device's uniq file. The upper-case vendor must match as well as the lower-case one
    // used elsewhere.
    fs::rename(hid / "power_supply" / "hid-d0:a6:37:00:00:01-battery",
               hid / "power_supply" / "hid-0005:004C:0269.0003-battery");
    EXPECT_EQ(read(), (MouseBattery{64, SysfsDeviceRegistry::charging, "d0:a6:37:00:00:01"}));
}

// Each read of the charge may ask the mouse, which may be gone by the next: it
// is read once. The kernel reports every opening of the attribute.
TEST_F(FakeSysfs, TheChargeIsReadOnce) {
    const fs::path hid = addMouse(3, "004c", "0269", "");
    addBattery(hid, "hid-a-battery", "57", "Discharging");
    const fs::path capacity = hid / "power_supply" / "hid-a-battery" / "capacity";
    // Non-blocking, so the reading loop below ends with an error result once no events are left.
    // The watch is added after the files are written, which keeps their own openings out of the
    // count.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, capacity.c_str(), IN_OPEN), 0);

    // An empty uniq gives no address rather than an empty one.
    EXPECT_EQ(read(), (MouseBattery{57, SysfsDeviceRegistry::discharging, std::nullopt}));

    int openings = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // One read can deliver several records. Each is a fixed header followed by len bytes of
        // name, so the next one starts at the sum of both.
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            openings += (event->mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(openings, 1);
}

TEST_F(FakeSysfs, AChargeOfZeroOrNoneIsNoReading) {
    // One mouse says 0 and the other has no capacity file; neither counts, so there is no reading
    // at all.
    const fs::path first = addMouse(3, "05ac", "030d", "d0:a6:37:00:00:01");
    addBattery(first, "hid-a-battery", "0", "Discharging");
    const fs::path second = addMouse(4, "05ac", "0269", "");
    addBattery(second, "hid-b-battery", "", "Discharging");
    EXPECT_EQ(read(), std::nullopt);

    // A mouse that does tell its charge is found after them; its unknown status reads as 0.
    const fs::path third = addMouse(5, "004c", "0269", "");
    addBattery(third, "hid-c-battery", "12", "Unknown");
    EXPECT_EQ(read(), (MouseBattery{12, 0, std::nullopt}));
}

TEST_F(FakeSysfs, ListsOnlyMagicMiceInNodeOrder) {
    // All three input devices carry the same name, so vendor and product must tell them apart.
    // Node 10 is added before node 9 and would also sort first as text, yet 9 is expected first:
    // the order is by number.
    addBattery(addMouse(2, "046d", "b023", "aa:bb"), "hid-other-battery", "90", "Full");
    addBattery(addMouse(10, "004c", "0269", "second"), "hid-x-battery", "30", "Full");
    addBattery(addMouse(9, "004c", "0269", "first"), "hid-y-battery", "40", "Discharging");
    const auto services = SysfsDeviceRegistry(root_).services("any");
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 2u);
    EXPECT_EQ((*services)[0]->property("DeviceAddress"), DeviceRegistry::Value("first"));
    EXPECT_EQ((*services)[1]->property("BatteryStatusFlags"),
              DeviceRegistry::Value(SysfsDeviceRegistry::full));
    // The reading comes from the first mouse in that order, hence 40 and not 30.
    EXPECT_EQ(read(), (MouseBattery{40, SysfsDeviceRegistry::discharging, "first"}));
}

TEST_F(FakeSysfs, AnUnreadableInputClassIsAFailedQuery) {
    // Without the folder that SetUp made, the query gives nullopt instead of an empty list.
    fs::remove_all(root_ / "class");
    EXPECT_EQ(SysfsDeviceRegistry(root_).services("any"), std::nullopt);
}

}  // namespace
}  // namespace clickvane
