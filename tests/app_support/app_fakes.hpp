#pragma once

// Stand-ins for everything the application model is handed: the desktop
// services, the battery registry, the preferences store. Answers that the real
// desktop gives later arrive here from another thread, as they may for real.

#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_model.hpp"
#include "core/key_poster.hpp"
#include "core/preferences_store.hpp"
#include "core/system_actions.hpp"
#include "core/workspace.hpp"
#include "fake_tap_backend.hpp"
#include "multitouch_bridge/device_registry.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"
#include "support/serial_queue.hpp"

namespace clickvane::testing {

/// Counts the writes, so a test can tell that nothing was saved.
class CountingPreferences : public InMemoryPreferencesStore {
  public:
    bool setData(std::string_view key, std::string_view bytes) override {
        ++writes;
        return InMemoryPreferencesStore::setData(key, bytes);
    }
    int writes = 0;
};

/// One Magic Mouse whose charge the test sets; none reads as no mouse.
class FakeBatteryRegistry : public DeviceRegistry {
  public:
    std::optional<int64_t> percent;
    mutable std::atomic<std::thread::id> readOn;  // the thread of the last read

    std::optional<std::vector<std::unique_ptr<Service>>> services(
        const std::string& className) const override;
};

/// Answers with `answer` at once, or keeps the request open until `finish`.
class FakePermissionHelper : public PermissionHelper {
  public:
    void request(std::function<void(Outcome)> done) override {
        ++requests;
        if (answer) {
            done(*answer);
        } else {
            open = std::move(done);
        }
    }
    /// One login session: only its first automatic request may ask.
    bool firstAutomaticRequest() override { return std::exchange(sessionUnasked, false); }
    /// Ends the open request.
    void finish(const Outcome& outcome) { std::exchange(open, {})(outcome); }

    int requests = 0;
    std::optional<Outcome> answer;
    std::function<void(Outcome)> open;
    bool sessionUnasked = true;
};

/// Answers on a thread of its own, like a desktop service would.
class FakeNotifier : public Notifier {
  public:
    void requestAuthorization(std::function<void(Authorization)> answer) override;
    void authorizationStatus(std::function<void(std::optional<bool>)> answer) override;
    void post(const Notification& notification) override { posted.push_back(notification); }

    Authorization authorization{true, std::nullopt};
    std::optional<bool> status = true;
    int authorizationRequests = 0;
    int statusRequests = 0;
    std::vector<Notification> posted;
};

class FakeLoginItem : public LoginItem {
  public:
    bool isEnabled() const override { return enabled; }
    std::optional<std::string> setEnabled(bool on) override {
        changes.push_back(on);
        if (!error) enabled = on;
        return error;
    }
    bool enabled = false;
    std::optional<std::string> error;
    std::vector<bool> changes;
};

class FakeRunningPrograms : public RunningPrograms {
  public:
    std::vector<Program> list() const override { return programs; }
    std::vector<Program> holding(const std::filesystem::path& device) const override {
        auto found = holders.find(device);
        return found == holders.end() ? std::vector<Program>{} : found->second;
    }
    std::vector<Program> programs;
    std::map<std::filesystem::path, std::vector<Program>> holders;
};

class FakeWorkspace : public Workspace {
  public:
    void openApplication(const std::string& path) override { opened.push_back(path); }
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

class FakeKeyPoster : public KeyPoster {
  public:
    void postKeyPress(uint16_t keyCode, uint64_t) override { keys.push_back(keyCode); }
    void setActive(bool on) override { active = on; }
    std::vector<uint16_t> keys;
    bool active = true;
};

class FakeSystemActions : public SystemActions {
  public:
    void perform(SystemAction action) override { performed.push_back(action); }
    std::vector<SystemAction> performed;
};

class FakeSleepMonitor : public SleepMonitor {
  public:
    bool start(std::function<void()> before, std::function<void()> after) override {
        beforeSleep = std::move(before);
        afterWake = std::move(after);
        return available;
    }
    bool available = true;
    std::function<void()> beforeSleep;
    std::function<void()> afterWake;
};

class FakeSessionMonitor : public SessionMonitor {
  public:
    bool start(std::function<void(bool)> onActiveChanged) override {
        report = std::move(onActiveChanged);
        return available;
    }
    bool available = true;
    std::function<void(bool)> report;
};

/// Everything one model needs, with a fresh folder for its files.
struct AppFakes {
    AppFakes();

    /// Services for a model; `id` none builds it as if it ran without an application id.
    AppServices services(std::optional<std::string> id = "org.clickvane.Test");

    QTemporaryDir folder;
    CountingPreferences preferences;
    SerialQueue queue{"test.multitouch"};
    MultitouchManager multitouch;
    FakeBatteryRegistry registry;
    FakeTapBackend tapBackend;
    FakePermissionHelper permission;
    FakeNotifier notifier;
    FakeLoginItem loginItem;
    FakeRunningPrograms programs;
    FakeWorkspace workspace;
    FakeKeyPoster keys;
    FakeSystemActions systemActions;
    FakeSleepMonitor sleep;
    FakeSessionMonitor session;
    std::vector<std::filesystem::path> busyDevices;
    std::vector<Side> sides;  // what `randomSide` answers, in turn; left once they run out
    Trainer trainer = ModelTrainer::train;
    double trainingQuitWait = 2.0;

    // What `services` hands over; a test or benchmark may put other services in place.
    MultitouchManager* multitouchInUse = &multitouch;
    TapBackend* tapBackendInUse = &tapBackend;
    Notifier* notifierInUse = &notifier;
    LoginItem* loginItemInUse = &loginItem;
    RunningPrograms* programsInUse = &programs;
    SleepMonitor* sleepInUse = &sleep;
    SessionMonitor* sessionInUse = &session;
};

}  // namespace clickvane::testing
