/*
 * Feeds touch frames into a contact tracker and answers click, scroll and drawing questions from
 * that shared state under one lock. Each frame also updates an estimate of the offset between
 * uptime and frame time, which later questions use to place "now" on the frame clock. Decisions
 * and gestures end up in a bounded log, and clicks and frames in a recording if one is running.
 * Methods ending in Locked expect the caller to hold lock_, which is not recursive, so they must
 * not call the public methods that take it.
 */
#include "core/engine_host.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "touch_engine/text_format.hpp"

namespace clickvane {

namespace {

// Minus infinity makes the time since the last presser infinite, so snapshot highlights nothing
// before the first click.
constexpr double kNever = -std::numeric_limits<double>::infinity();
// A click's presser stays marked in the visualizer this long.
constexpr double kPresserHighlightTime = 0.5;
// The offset estimate re-locks after a jump of this much.
constexpr double kClockJump = 0.5;
// ...and otherwise creeps up by at most this much per frame.
constexpr double kClockCreep = 0.0001;

// Applies only until the first apply replaces the recognizer's config; gesturesEnabled_ starts
// false, so no frame reaches the recognizer before then.
GestureRecognizer::Config hostGestureDefaults() {
    return {2, 3, 12.0, 0.6, 1.8};
}

/// Appends "HH:mm:ss" of a wall-clock moment.
void appendTimeOfDay(std::string& out, const WallTime& time) {
    const int64_t seconds = time.secondsOfDay();
    // For example, 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05".
    formatTo(out, "{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

EngineHost::ContactView viewOf(const Contact& c, bool resting, bool isPresser) {
    return {c.id, c.x, c.y, c.majorAxis, c.minorAxis, c.angle, c.size, resting, isPresser};
}

}  // namespace

EngineHost::EngineHost(const Clock& uptime, std::function<WallTime()> wallTime)
    : uptime_(uptime),
      wallTime_(std::move(wallTime)),
      gestures_(hostGestureDefaults()),
      lastPresserTime_(kNever) {
    logLines_.reserve(maxLogLines);
}

void EngineHost::apply(const Settings& settings) {
    std::lock_guard guard(lock_);
    tracker_.config = settings.click.tracker;
    classifier_.config = settings.click.classifier;
    scrollFilter_.config = settings.scroll.filter;
    gestures_.config = settings.gestures.recognizer;
    // Gestures need both their own switch and the global one. While they are off, handle stops
    // feeding the recognizer, so it is reset here rather than left with a half-seen swipe.
    gesturesEnabled_ = settings.gestures.enabled && settings.enabled;
    if (!gesturesEnabled_) gestures_.reset();
}

// Late delivery only makes the observed offset larger, so the smallest value is the best estimate.
// From 10.0, an observed 9.99 is taken at once, 10.02 moves it only to 10.0001, and 10.6 is a jump
// that replaces it. The slow creep lets the estimate follow clocks that drift apart.
void EngineHost::updateClockOffsetLocked(double observed) {
    if (!clockOffset_ || std::abs(observed - *clockOffset_) >= kClockJump) {
        clockOffset_ = observed;
    } else {
        clockOffset_ = std::min(observed, *clockOffset_ + kClockCreep);
    }
}

void EngineHost::handle(const MultitouchDevice& device, const TouchFrame& frame) {
    // The tap reads the mouse's own node, so no other device's touches bear on its events.
    if (!device.isMagicMouse()) return;
    // Read before taking the lock, so waiting for it doesn't count as delivery delay in the
    // offset.
    const double now = uptime_.now();
    const bool down = std::any_of(frame.contacts.begin(), frame.contacts.end(),
                                  [](const Contact& c) { return isDown(c.phase); });

    std::optional<SwipeGesture> swipe;
    GestureHandler handler;
    {
        std::lock_guard guard(lock_);
        updateClockOffsetLocked(now - frame.timestamp);
        // The tracker must take in the frame before the recognizer runs, since gestures_.update
        // reads the tracker.
        tracker_.ingest(frame);
        mouseHasContacts_ = down;
        if (recorder_) recordLocked(RecordLine(frame));
        if (gesturesEnabled_) {
            swipe = gestures_.update(tracker_, frame.timestamp, buttonDown_);
            if (swipe) appendLogLocked("gesture: " + swipe->description());
        }
        // The handler is copied under the lock and called after it is released, so it may call
        // back into this host without deadlocking.
        if (swipe) handler = onGesture_;
    }
    if (swipe && handler) handler(*swipe);
}

void EngineHost::devicesChanged(const std::vector<MultitouchDevice>& devices) {
    std::lock_guard guard(lock_);
    auto mouse = std::find_if(devices.begin(), devices.end(),
                              [](const MultitouchDevice& d) { return d.isMagicMouse(); });
    // Without a mouse the last surface and family stay, so the snapshot and a new recording still
    // have values to use.
    mouseConnected_ = mouse != devices.end();
    if (mouseConnected_) {
        tracker_.surface = mouse->surface;
        mouseFamily_ = mouse->familyID;
    }
    tracker_.reset();
    gestures_.reset();
    mouseHasContacts_ = false;
    // With no offset the next frame's observation is taken whole instead of being blended with the
    // old connection's.
    clockOffset_.reset();
    appendLogLocked(mouseConnected_
                        ? "Magic Mouse connected (family " + std::to_string(mouseFamily_) + ")"
                        : std::string("Magic Mouse not connected"));
}

bool EngineHost::eventIsFromMouse() const {
    std::lock_guard guard(lock_);
    return mouseHasContacts_;
}

void EngineHost::setButtonDown(bool down) {
    std::lock_guard guard(lock_);
    buttonDown_ = down;
}

ClickClassifier::Decision EngineHost::classifyClick() {
    ClickClassifier::Decision decision;
    classifyClick(decision);
    return decision;
}

void EngineHost::classifyClick(ClickClassifier::Decision& out) {
    const double now = uptime_.now();
    std::lock_guard guard(lock_);
    classifier_.classify(tracker_, frameTimeLocked(now), out);
    // The presser is kept with uptime, not frame time, because snapshot measures the highlight
    // against uptime. It may be empty, and then nothing is highlighted.
    lastPresser_ = out.presser;
    lastPresserTime_ = now;
}

double EngineHost::driverNow() const {
    const double now = uptime_.now();
    std::lock_guard guard(lock_);
    return frameTimeLocked(now);
}

// The button state comes from the caller; buttonDown_ serves only the gesture recognizer.
ScrollFilter::Action EngineHost::evaluateScroll(bool isMomentum, bool buttonDown,
                                                bool alreadyAllowed) {
    const double now = uptime_.now();
    std::lock_guard guard(lock_);
    return scrollFilter_.evaluate(tracker_, frameTimeLocked(now), isMomentum, buttonDown,
                                  alreadyAllowed);
}

bool EngineHost::scrollConfigIsIdentity() const {
    std::lock_guard guard(lock_);
    return scrollFilter_.config.isIdentity();
}

void EngineHost::pressDecided(ClickRecord click, const ClickClassifier::Decision& decision,
                              Side applied) {
    const double now = uptime_.now();
    ClickHandler handler;
    {
        std::lock_guard guard(lock_);
        click.t = frameTimeLocked(now);
        if (recorder_ && recordLocked(RecordLine(click))) handler = onClickRecorded_;
        // There is one waiting slot, so an earlier press still in it must be written to the log
        // before this one overwrites it.
        formatPendingDecisionLocked();
        pendingDecision_.decision = decision;
        pendingDecision_.system = click.systemSide;
        pendingDecision_.applied = applied;
        pendingDecision_.uptime = now;
        pendingDecision_.waiting = true;
    }
    if (handler) handler(click);
}

// Needs a recorder_, which callers check first. The failure text is read before the reset destroys
// the writer that holds it.
bool EngineHost::recordLocked(const RecordLine& line) {
    if (recorder_->write(line)) return true;
    appendLogLocked("recording stopped: " + recorder_->failure());
    recorder_.reset();
    return false;
}

void EngineHost::appendLogLocked(std::string_view text) const {
    // A waiting press happened before this line, so it is written first to keep the log in order.
    formatPendingDecisionLocked();
    appendLogLocked(text, wallTime_());
}

void EngineHost::appendLogLocked(std::string_view text, const WallTime& time) const {
    // Once the log is full the oldest line's storage takes the new one, so a click's line costs
    // no allocation.
    std::string* line = nullptr;
    if (logLines_.size() < maxLogLines) {
        line = &logLines_.emplace_back();
    } else {
        line = &logLines_[oldestLogLine_];
        // With 300 lines kept, slot 0 is reused first and slot 1 becomes the oldest; after slot
        // 299 the index wraps to 0.
        oldestLogLine_ = (oldestLogLine_ + 1) % maxLogLines;
        line->clear();
    }
    appendTimeOfDay(*line, time);
    line->append("  ").append(text);
}

void EngineHost::log(std::string_view text) {
    std::lock_guard guard(lock_);
    appendLogLocked(text);
}

void EngineHost::finishLog() {
    std::lock_guard guard(lock_);
    formatPendingDecisionLocked();
}

void EngineHost::formatPendingDecisionLocked() const {
    if (!pendingDecision_.waiting) return;
    pendingDecision_.waiting = false;
    // The wall clock of the press: now, less the time since it.
    WallTime time = wallTime_();
    // A press at uptime 100 formatted at uptime 102, when the wall clock says 12:00:05, is logged
    // as 12:00:03.
    time.instant -= std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(uptime_.now() - pendingDecision_.uptime));
    pendingLine_.clear();
    pendingDecision_.decision.appendLogLine(pendingLine_, pendingDecision_.system,
                                            pendingDecision_.applied);
    appendLogLocked(pendingLine_, time);
}

void EngineHost::startRecording(const std::filesystem::path& location, const std::string& note) {
    std::lock_guard guard(lock_);
    // The old recording is closed before the new writer is built. If that constructor throws,
    // recorder_ stays null and no recording is running.
    if (recorder_) {
        recorder_->close();
        recorder_.reset();
    }
    const RecordingMeta meta{std::chrono::floor<std::chrono::seconds>(wallTime_().instant),
                             mouseFamily_, tracker_.surface, note};
    recorder_ = std::make_unique<RecordingWriter>(location, meta);
    appendLogLocked("recording to " + recorder_->url().filename().string());
}

void EngineHost::stopRecording() {
    std::lock_guard guard(lock_);
    if (!recorder_) return;
    recorder_->close();
    recorder_.reset();
}

bool EngineHost::isRecording() const {
    std::lock_guard guard(lock_);
    return recorder_ != nullptr;
}

EngineHost::Snapshot EngineHost::snapshot() const {
    const double now = uptime_.now();
    std::lock_guard guard(lock_);

    std::optional<int32_t> presser;
    if (now - lastPresserTime_ < kPresserHighlightTime) presser = lastPresser_;

    Snapshot snapshot;
    for (const ContactTracker::Track* track : tracker_.downTracks(frameTimeLocked(now))) {
        snapshot.contacts.push_back(
            viewOf(track->latest, track->isResting, presser && *presser == track->id));
    }
    snapshot.surface = tracker_.surface;
    snapshot.splitX = classifier_.config.splitX;
    snapshot.deadZoneLeft = classifier_.config.deadZoneLeft;
    snapshot.deadZoneRight = classifier_.config.deadZoneRight;
    snapshot.mouseConnected = mouseConnected_;
    formatPendingDecisionLocked();
    // The ring is unrolled oldest first: from the oldest slot to the end, then from the start up
    // to it. Until the log is full the index is 0 and the second part is empty.
    const auto oldest = logLines_.begin() + static_cast<std::ptrdiff_t>(oldestLogLine_);
    snapshot.log.reserve(logLines_.size());
    snapshot.log.assign(oldest, logLines_.end());
    snapshot.log.insert(snapshot.log.end(), logLines_.begin(), oldest);
    return snapshot;
}

// handle calls a copy of the handler, so the previous one may still be running, or about to run,
// when this returns.
void EngineHost::setOnGesture(GestureHandler handler) {
    std::lock_guard guard(lock_);
    onGesture_ = std::move(handler);
}

EngineHost::GestureHandler EngineHost::onGesture() const {
    std::lock_guard guard(lock_);
    return onGesture_;
}

void EngineHost::setOnClickRecorded(ClickHandler handler) {
    std::lock_guard guard(lock_);
    onClickRecorded_ = std::move(handler);
}

EngineHost::ClickHandler EngineHost::onClickRecorded() const {
    std::lock_guard guard(lock_);
    return onClickRecorded_;
}

std::optional<double> EngineHost::clockOffset() const {
    std::lock_guard guard(lock_);
    return clockOffset_;
}

}  // namespace clickvane
