/*
 * Builds the service bundle for an application model out of the fakes that one AppFakes owns, and
 * gives the battery and notifier fakes their answers. `services` follows the `...InUse` pointers
 * at the moment it is called, so a test that swaps one in has to do so beforehand. Several of the
 * callbacks it hands out capture the AppFakes itself and read its fields on each call: the fields
 * may change later, but the object must stay where it is and outlive the model.
 */
#include "app_fakes.hpp"

#include "fake_multitouch.hpp"

namespace clickvane::testing {

namespace {

class MouseService : public DeviceRegistry::Service {
  public:
    explicit MouseService(int64_t percent) : percent_(percent) {}

    std::optional<DeviceRegistry::Value> property(const std::string& name) const override {
        if (name == "Accessory Category") return std::string("Mouse");
        if (name == "VendorID") return int64_t{76};
        if (name == "BatteryPercent") return percent_;
        return std::nullopt;
    }

  private:
    int64_t percent_;
};

/// Runs `answer` on a thread of its own and waits for it.
void answerFromAnotherThread(const std::function<void()>& answer) {
    // The join means the answer has finished when this returns, which is why callers can capture
    // by reference. A caller holding a lock that the answer also takes would deadlock here.
    std::thread(answer).join();
}

}  // namespace

std::optional<std::vector<std::unique_ptr<DeviceRegistry::Service>>> FakeBatteryRegistry::services(
    const std::string&) const {
    // Noted before the charge is looked at, so a read that finds no mouse still shows its thread.
    readOn = std::this_thread::get_id();
    std::vector<std::unique_ptr<Service>> found;
    // Without a charge the result is an empty list, not nullopt; the class name asked for makes no
    // difference.
    if (percent) found.push_back(std::make_unique<MouseService>(*percent));
    return found;
}

void FakeNotifier::requestAuthorization(std::function<void(Authorization)> answer) {
    ++authorizationRequests;
    answerFromAnotherThread([&] { answer(authorization); });
}

void FakeNotifier::authorizationStatus(std::function<void(std::optional<bool>)> answer) {
    ++statusRequests;
    answerFromAnotherThread([&] { answer(status); });
}

AppFakes::AppFakes() : multitouch({.loadAPI = FakeFramework::api, .hotplug = nullptr}, queue) {
    // The fake framework is one shared instance, so state left by an earlier test is cleared here.
    // A second AppFakes would also clear it for the first.
    FakeFramework::instance().reset();
}

AppServices AppFakes::services(std::optional<std::string> id) {
    std::filesystem::path root = folder.path().toStdString();
    return AppServices{
        .preferences = preferences,
        .multitouch = *multitouchInUse,
        .deviceRegistry = registry,
        .tapBackend = *tapBackendInUse,
        .permissionHelper = permission,
        .notifier = *notifierInUse,
        .loginItem = *loginItemInUse,
        .runningPrograms = *programsInUse,
        .workspace = workspace,
        .keyPoster = keys,
        .systemActions = systemActions,
        .sleepMonitor = *sleepInUse,
        .sessionMonitor = *sessionInUse,
        .identity = {.id = std::move(id),
                     .version = "1.2",
                     .build = "45",
                     .osDescription = "Debian GNU/Linux 12 (bookworm); Linux 6.1.0"},
        .tapHealthLogPath = root / "state" / "tap-health.log",
        .recordingsDirectory = root / "recordings",
        .doubleClickInterval = [] { return 0.5; },
        .busyInputDevices = [this] { return busyDevices; },
        .uptime = MonotonicClock::instance(),
        .wallTime = WallTime::local,
        .randomSide =
            [this] {
                // With `sides` = {right}, the first call answers right and removes it, and later
                // calls answer left.
                if (sides.empty()) return Side::left;
                Side side = sides.front();
                sides.erase(sides.begin());
                return side;
            },
        .watchdogInterval = 0.05,
        .batteryInterval = 60,
        .trainer = trainer,
        .trainingQuitWait = trainingQuitWait,
    };
}

}  // namespace clickvane::testing
