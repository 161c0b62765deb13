#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "multitouch_bridge/multitouch_device.hpp"
#include "support/clock.hpp"
#include "support/wall_time.hpp"
#include "touch_engine/click_classifier.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/gesture_recognizer.hpp"
#include "touch_engine/recording.hpp"
#include "touch_engine/recording_writer.hpp"
#include "touch_engine/scroll_filter.hpp"

namespace clickvane {

/// The one live instance of the touch engine. Frames arrive on the sensor
/// thread, click and scroll questions on the event-tap thread, settings,
/// recordings and snapshots on the main thread; one lock guards it all, and
/// callbacks are always called outside it.
class EngineHost {
  public:
    struct ContactView {
        int32_t id = 0;
        float x = 0;
        float y = 0;
        float majorAxis = 0;
        float minorAxis = 0;
        float angle = 0;
        float size = 0;
        bool resting = false;
        bool isPresser = false;

        bool operator==(const ContactView&) const = default;
    };

    /// Everything the visualizer draws, copied out under the lock.
    struct Snapshot {
        std::vector<ContactView> contacts;  // left to right
        SurfaceSize surface;
        float splitX = 0;
        float deadZoneLeft = 0;
        float deadZoneRight = 0;
        bool mouseConnected = false;
        std::vector<std::string> log;

        bool operator==(const Snapshot&) const = default;
    };

    using GestureHandler = std::function<void(const SwipeGesture&)>;
    using ClickHandler = std::function<void(const ClickRecord&)>;

    /// The most decision-log lines kept.
    static constexpr size_t maxLogLines = 300;

    /// `uptime` is the clock the event tap measures "now" on; `wallTime` stamps
    /// log lines and recordings.
    explicit EngineHost(const Clock& uptime = MonotonicClock::instance(),
                        std::function<WallTime()> wallTime = WallTime::local);

    void apply(const Settings& settings);

    void handle(const MultitouchDevice& device, const TouchFrame& frame);
    void devicesChanged(const std::vector<MultitouchDevice>& devices);

    /// True when the mouse is being touched. The tap sees only the mouse's own button and wheel
    /// events, so another touch device (a trackpad) being touched changes nothing.
    bool eventIsFromMouse() const;
    void setButtonDown(bool down);
    ClickClassifier::Decision classifyClick();
    /// The same into `out`, whose storage is reused from press to press.
    void classifyClick(ClickClassifier::Decision& out);
    /// "Now" on the frame clock.
    double driverNow() const;
    ScrollFilter::Action evaluateScroll(bool isMomentum, bool buttonDown, bool alreadyAllowed);
    bool scrollConfigIsIdentity() const;

    void log(std::string_view text);
    /// A press the tap has decided, on its way out: `click`, stamped here with "now" on the frame
    /// clock, is written to the recording in progress and told to `onClickRecorded`, and the
    /// decision is logged with the time of the press (`applied` the side that went out). The press
    /// pays only for a copy of the decision: its line is formatted when the log is next written
    /// or read, after the press has reached the desktop.
    void pressDecided(ClickRecord click, const ClickClassifier::Decision& decision, Side applied);
    /// Formats the decision `pressDecided` left waiting, if any.
    void finishLog();

    /// Replaces any recording in progress. Throws what the writer throws.
    void startRecording(const std::filesystem::path& location, const std::string& note);
    void stopRecording();
    bool isRecording() const;

    Snapshot snapshot() const;

    /// Called, outside the lock, on the sensor thread when a swipe is recognised.
    void setOnGesture(GestureHandler handler);
    GestureHandler onGesture() const;
    /// Called, outside the lock, on the thread that recorded a click, once it is written.
    void setOnClickRecorded(ClickHandler handler);
    ClickHandler onClickRecorded() const;

    /// Current estimate of uptime minus frame time; for tests and diagnostics.
    std::optional<double> clockOffset() const;

  private:
    double frameTimeLocked(double uptime) const { return uptime - clockOffset_.value_or(0); }
    void updateClockOffsetLocked(double observed);
    /// Writes a line to the recording in progress; a failed write ends the recording (logged).
    bool recordLocked(const RecordLine& line);
    void appendLogLocked(std::string_view text) const;
    void appendLogLocked(std::string_view text, const WallTime& time) const;
    /// Formats the decision `pressDecided` left waiting, if any, into the log.
    void formatPendingDecisionLocked() const;

    const Clock& uptime_;
    const std::function<WallTime()> wallTime_;
    mutable std::mutex lock_;
    ContactTracker tracker_;
    ClickClassifier classifier_;
    GestureRecognizer gestures_;
    ScrollFilter scrollFilter_;
    bool gesturesEnabled_ = false;
    std::optional<double> clockOffset_;
    bool mouseHasContacts_ = false;
    bool mouseConnected_ = false;
    int32_t mouseFamily_ = 0;
    bool buttonDown_ = false;
    std::optional<int32_t> lastPresser_;
    double lastPresserTime_;
    // The log is finished lazily (see `pressDecided`), so reading it may still write to it.
    struct PendingDecision {
        ClickClassifier::Decision decision;  // its storage is reused from press to press
        Side system = Side::left;
        Side applied = Side::left;
        double uptime = 0;  // when it was made
        bool waiting = false;
    };
    mutable PendingDecision pendingDecision_;
    mutable std::string pendingLine_;            // reused to format it
    mutable std::vector<std::string> logLines_;  // a ring once full, oldest at `oldestLogLine_`
    mutable size_t oldestLogLine_ = 0;
    std::unique_ptr<RecordingWriter> recorder_;
    GestureHandler onGesture_;
    ClickHandler onClickRecorded_;
};

}  // namespace clickvane
