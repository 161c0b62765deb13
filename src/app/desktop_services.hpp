#pragma once

// What the application model needs from the desktop it runs on. Each service is
// handed to the model when it is built: the platform layer supplies the real
// ones, tests supply fakes. Answers that arrive later may arrive on any thread;
// the model moves them to its own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace clickvane {

/// Who this build is.
struct AppIdentity {
    /// Reverse-DNS application id ("org.clickvane.Clickvane"). The installed
    /// program always has one; without it notifications are never asked for.
    std::optional<std::string> id;
    std::string version;
    std::string build;          // the commit it was built from
    std::string osDescription;  // the distribution and kernel, for feedback
};

/// Asks the user for the right to read the mouse and write virtual input
/// devices. The model notices the access itself; the outcome says what the
/// user met (a cancelled dialog, no dialog at all, a missing helper).
class PermissionHelper {
  public:
    struct Outcome {
        bool granted = false;
        std::string text;  // what happened, in the user's words: "Cancelled"

        bool operator==(const Outcome&) const = default;
    };

    virtual ~PermissionHelper() = default;

    /// Starts the request and returns at once; `done` is called once, on any
    /// thread, when it has ended.
    virtual void request(std::function<void(Outcome)> done) = 0;
    /// True only the first time in this login session, across runs of the
    /// program: asking on its own, the program opens the password dialog at
    /// most once per session; after that only the user's button asks.
    virtual bool firstAutomaticRequest() = 0;
};

/// The desktop's notification service.
class Notifier {
  public:
    struct Notification {
        std::string title;
        std::string body;
        bool critical = false;  // urgent: shown and heard even in a busy moment

        bool operator==(const Notification&) const = default;
    };

    /// The answer to a request for permission; `error` when asking failed.
    struct Authorization {
        bool granted = false;
        std::optional<std::string> error;

        bool operator==(const Authorization&) const = default;
    };

    virtual ~Notifier() = default;

    /// Asks whether notifications may be shown, prompting where the desktop
    /// has such a prompt.
    virtual void requestAuthorization(std::function<void(Authorization)> answer) = 0;
    /// Whether notifications are allowed now; none when it cannot be told.
    virtual void authorizationStatus(std::function<void(std::optional<bool>)> answer) = 0;
    /// Shows one notification; never replaces an earlier one. Failures are silent.
    virtual void post(const Notification& notification) = 0;
};

/// Starting the application when the user logs in.
class LoginItem {
  public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    /// The error's description when the change could not be made.
    virtual std::optional<std::string> setEnabled(bool enabled) = 0;
};

/// The programs running on this computer.
class RunningPrograms {
  public:
    struct Program {
        /// Every name the program is known by (process name, executable,
        /// script); matching looks at all of them.
        std::vector<std::string> names;

        bool operator==(const Program&) const = default;
    };

    virtual ~RunningPrograms() = default;

    virtual std::vector<Program> list() const = 0;
    /// The programs other than this one that hold `device` open, as far as they can be seen.
    virtual std::vector<Program> holding(const std::filesystem::path& device) const = 0;
};

/// Tells when the computer goes to sleep and wakes up again.
class SleepMonitor {
  public:
    virtual ~SleepMonitor() = default;

    /// `beforeSleep` runs while sleep waits for it (briefly); `afterWake` runs
    /// once the computer is awake. Both on the thread that called `start`.
    /// False when nothing can be watched.
    virtual bool start(std::function<void()> beforeSleep, std::function<void()> afterWake) = 0;
};

/// Tells whether this program's own login session is the active one at its
/// seat. Another user taking the seat (a fast user switch) makes it inactive
/// until its user comes back; the input devices then belong to the other user.
class SessionMonitor {
  public:
    virtual ~SessionMonitor() = default;

    /// `onActiveChanged` runs with each new state, on the thread that called
    /// `start`; the session counts as active until it says otherwise. False when
    /// nothing can be watched.
    virtual bool start(std::function<void(bool active)> onActiveChanged) = 0;
};

}  // namespace clickvane
