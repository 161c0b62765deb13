#pragma once

// The system-wide tap every mouse button and scroll event passes through before any application
// sees it. A press asks the engine host which finger pressed and is rewritten to that side; its
// release and drags follow it to the same button; scrolls go through the host's scroll filter.
// All event handling runs on the tap's own thread, one event at a time, and must stay quick:
// the platform switches off a tap that keeps it waiting.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/engine_host.hpp"
#include "core/input_event.hpp"
#include "core/settings.hpp"
#include "core/tap_backend.hpp"
#include "core/tap_health_log.hpp"
#include "support/clock.hpp"
#include "touch_engine/touch_frame.hpp"

namespace clickvane {

/// Why `EventTapController::start` failed.
class EventTapError : public std::exception {
  public:
    enum class Kind { notTrusted, creationFailed };

    explicit EventTapError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    /// The text shown to the user.
    std::string_view description() const { return what(); }
    const char* what() const noexcept override;

    bool operator==(const EventTapError& other) const { return kind_ == other.kind_; }

  private:
    Kind kind_;
};

class EventTapController {
  public:
    struct Options {
        // An active tap; off makes a listen-only tap that never changes a click.
        bool modify = true;
        bool clickCorrection = true;  // rewrite clicks to the decided side
        AmbiguousFallback fallback = AmbiguousFallback::keepSystem;  // for undecided clicks
        bool swapButtons = false;         // the primary button is on the right
        bool scroll = false;              // scroll handling on
        std::optional<Side> recordLabel;  // the side learn mode asked for; goes into every record

        bool operator==(const Options&) const = default;
    };

    /// Double-click state, carried from press to press. Buttons are sides as emitted.
    struct ClickCounter {
        std::optional<Side> lastButton;  // of the last counted press
        double lastTime = 0;             // uptime seconds of that press
        Point lastLocation;
        int64_t count = 0;           // its click count: 1 single, 2 double, ...
        bool lastRewritten = false;  // it was rewritten to the other button
        double interval = 0.5;       // longest gap, s, between presses of one multi-click
        double maxDistance = 4.0;    // largest pointer movement, points, between them

        /// A press at `time` and `location` is close enough to the last one to continue it.
        bool isNear(double time, Point location) const;
        /// Counts a press emitted as `button` and returns its click count.
        int64_t press(Side button, bool rewritten, double time, Point location);

        bool operator==(const ClickCounter&) const = default;
    };

    /// Events of button `from` are emitted as button `to` until its release.
    struct Remap {
        Side from = Side::left;
        Side to = Side::left;

        bool operator==(const Remap&) const = default;
    };

    /// The buttons held down, as emitted: the two sides, and the others by button number.
    class ButtonSet {
      public:
        void insert(Side side) { insert(number(side)); }
        void erase(Side side) { erase(number(side)); }
        bool contains(Side side) const { return contains(number(side)); }
        void insert(int64_t button) { held_ |= bit(button); }
        void erase(int64_t button) { held_ &= ~bit(button); }
        bool contains(int64_t button) const { return (held_ & bit(button)) != 0; }
        bool empty() const { return held_ == 0; }

        bool operator==(const ButtonSet&) const = default;

      private:
        static int64_t number(Side side) { return side == Side::left ? 0 : 1; }
        /// None for a number beyond what a mouse has.
        static uint32_t bit(int64_t button) {
            return button >= 0 && button < 32 ? uint32_t{1} << button : 0;
        }
        uint32_t held_ = 0;
    };

    /// The scroll gesture under way, as far as the tap has followed it.
    struct ScrollGestureState {
        bool inGesture = false;       // begun (or may begin), not yet ended or cancelled
        bool fromMouse = false;       // it started while only the mouse was touched
        bool passedMayBegin = false;  // its may-begin event went through to applications
        bool allowed = false;         // one of its events passed the filter; momentum may follow

        bool operator==(const ScrollGestureState&) const = default;
    };

    /// The momentum phase under way, for its line in the decision log.
    struct GlideState {
        std::optional<uint64_t> start;  // timestamp of its first event
        double lines = 0;               // how far it scrolled as delivered, in lines
        bool dropped = false;           // the filter dropped it (and the log said why)
    };

    enum class ButtonPhase { down, up, dragged };

    /// Used where the platform has no double-click setting of its own to offer.
    static constexpr double defaultDoubleClickInterval = 0.5;
    static constexpr std::string_view threadName = "Clickvane.eventTap";

    /// `health` may be null: nothing is then measured. `uptime` should be the host's clock;
    /// `doubleClickInterval` is the system's, in seconds.
    EventTapController(EngineHost& host, TapHealthLog* health, TapBackend& backend,
                       const Clock& uptime = MonotonicClock::instance(),
                       double doubleClickInterval = defaultDoubleClickInterval);
    /// Stops the tap: its thread must not outlive the controller. Never destroy the controller
    /// from inside its own callback (a host callback on the tap's thread), whose code it is; stop
    /// it there instead.
    ~EventTapController();

    EventTapController(const EventTapController&) = delete;
    EventTapController& operator=(const EventTapController&) = delete;

    Options options() const;
    /// Takes effect from the next event; `modify` chooses the kind of tap only at `start`.
    void setOptions(const Options& options);

    /// A tap exists and is enabled.
    bool isRunning() const;
    /// Whether the process may observe and change input; `prompt` asks the user when it may not.
    bool isTrusted(bool prompt) const;

    /// Creates the tap and its thread and returns once the tap is enabled and its loop about to
    /// run. Does nothing when already started. Throws EventTapError.
    void start();
    /// Stops and destroys the tap and waits for its thread to end. A stopped tap can be started
    /// again. Safe from any thread: called from inside the tap's own callback it cannot wait, and
    /// the tap's loop ends once that callback returns.
    void stop();
    /// Re-enables a tap the platform switched off; true if it had to. Whatever was held down
    /// while it was off was released past the tap, so the button state is forgotten.
    bool ensureEnabled();

    /// The tap thread's entry: handles one event and returns what to deliver in its place (none
    /// drops it). Touches tap-thread state without a lock, so besides the tap thread only a caller
    /// whose tap is stopped may use it (tests and benchmarks do).
    std::optional<InputEvent> dispatch(InputEvent event);

    /// Makes `event` the `phase` event of button `side`.
    static void rewrite(InputEvent& event, Side side, ButtonPhase phase);
    /// Scales the six scroll deltas as the scroll filter's `scaled` does; integer deltas are
    /// rounded halves away from zero, saturate at the int64 limits, and NaN becomes 0.
    static void scale(InputEvent& event, double factor, double exponent);

    // Tap-thread state, for the same callers as `dispatch`.
    const std::optional<Remap>& remap() const { return remap_; }
    const ButtonSet& heldButtons() const { return heldButtons_; }
    const ClickCounter& clickCounter() const { return clickCounter_; }
    const ScrollGestureState& scrollGesture() const { return scrollGesture_; }

  private:
    /// Measures button events for the health log around `dispatch`.
    std::optional<InputEvent> tapCallback(InputEvent event);
    /// Once the tap has delivered: the work that must not delay the events.
    void afterDelivery();
    InputEvent handleDown(InputEvent event);
    InputEvent handleDragOrUp(InputEvent event);
    InputEvent handleOtherButton(InputEvent event);
    InputEvent handleTapDisabled(InputEvent event, bool userInput);
    /// Drops the remap and the held buttons: their releases went past the tap.
    void forgetButtons();
    std::optional<InputEvent> handleScroll(InputEvent event);
    /// A scroll event while scroll tweaks are on.
    std::optional<InputEvent> tweakScroll(InputEvent event);
    /// Adds what a momentum event delivered to the glide's tally and logs the glide at its end.
    void followGlide(const InputEvent& event, const std::optional<InputEvent>& delivered);
    /// Runs the host's scroll filter over one ordinary or momentum event of the gesture.
    std::optional<InputEvent> filterScroll(InputEvent event, bool isMomentum);

    EngineHost& host_;
    TapHealthLog* const health_;
    TapBackend& backend_;
    const Clock& uptime_;

    // Guards the options and the tap; never held while the host is called.
    mutable std::mutex lock_;
    Options options_;
    std::shared_ptr<Tap> tap_;
    std::thread thread_;

    // Set where the tap-thread state cannot be touched; the next event forgets the buttons.
    std::atomic<bool> buttonsReleased_{false};
    std::atomic<std::thread::id> callingThread_{};  // the thread inside the callback, if any

    // Tap-thread state.
    std::optional<Remap> remap_;
    ButtonSet heldButtons_;
    ClickCounter clickCounter_;
    ScrollGestureState scrollGesture_;
    GlideState glide_;
    ClickClassifier::Decision decision_;  // a press's decision, reused likewise
    bool decisionLogged_ = false;         // and its log line not yet formatted
    // A button event measured for the health log, not yet written to it.
    struct MeasuredClick {
        uint64_t eventTimestamp = 0;
        uint64_t startTicks = 0;
        uint64_t endTicks = 0;
        std::string_view kind;
    };
    std::optional<MeasuredClick> measuredClick_;
};

}  // namespace clickvane

template <>
struct std::hash<clickvane::EventTapError> {
    size_t operator()(const clickvane::EventTapError& error) const noexcept {
        return std::hash<clickvane::EventTapError::Kind>{}(error.kind());
    }
};
