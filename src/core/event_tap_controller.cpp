#include "core/event_tap_controller.hpp"

#include <pthread.h>

#include <cmath>
#include <future>
#include <string>

#include "core/platform_wording.hpp"

namespace clickvane {

namespace {

// Linux keeps 15 characters of a thread's name.
constexpr size_t threadNameLength = 15;

constexpr Side buttonSide(EventType type) {
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::leftMouseDragged:
            return Side::left;
        default:
            return Side::right;
    }
}

/// Physical side for a button side and back: with swapped buttons each is the other's opposite.
constexpr Side swappedIf(bool swap, Side side) {
    return swap ? opposite(side) : side;
}

constexpr Side fallbackSide(AmbiguousFallback fallback, Side system) {
    switch (fallback) {
        case AmbiguousFallback::left:
            return Side::left;
        case AmbiguousFallback::right:
            return Side::right;
        case AmbiguousFallback::keepSystem:
            break;
    }
    return system;
}

/// The health log's name for a button event; none for the other types.
std::optional<std::string_view> clickKind(EventType type) {
    switch (type) {
        case EventType::leftMouseDown:
            return "left down";
        case EventType::leftMouseUp:
            return "left up";
        case EventType::rightMouseDown:
            return "right down";
        case EventType::rightMouseUp:
            return "right up";
        default:
            return std::nullopt;
    }
}

}  // namespace

const char* EventTapError::what() const noexcept {
    switch (kind_) {
        case Kind::notTrusted:
            return wording::inputAccessRequired.data();
        case Kind::creationFailed:
            return wording::tapCreationFailed.data();
    }
    return "";
}

bool EventTapController::ClickCounter::isNear(double time, Point location) const {
    return time - lastTime <= interval &&
           std::hypot(location.x - lastLocation.x, location.y - lastLocation.y) <= maxDistance;
}

int64_t EventTapController::ClickCounter::press(Side button, bool rewritten, double time,
                                                Point location) {
    count = lastButton == button && isNear(time, location) ? count + 1 : 1;
    lastButton = button;
    lastRewritten = rewritten;
    lastTime = time;
    lastLocation = location;
    return count;
}

EventTapController::EventTapController(EngineHost& host, TapHealthLog* health, TapBackend& backend,
                                       const Clock& uptime, double doubleClickInterval)
    : host_(host), health_(health), backend_(backend), uptime_(uptime) {
    clickCounter_.interval = doubleClickInterval;
}

EventTapController::~EventTapController() {
    stop();
}

EventTapController::Options EventTapController::options() const {
    std::lock_guard guard(lock_);
    return options_;
}

void EventTapController::setOptions(const Options& options) {
    std::lock_guard guard(lock_);
    options_ = options;
}

bool EventTapController::isRunning() const {
    std::lock_guard guard(lock_);
    return tap_ && tap_->isEnabled();
}

bool EventTapController::isTrusted(bool prompt) const {
    return backend_.isTrusted(prompt);
}

// ---- lifecycle --------------------------------------------------------------------------------

void EventTapController::start() {
    bool modify = false;
    {
        std::lock_guard guard(lock_);
        if (tap_) return;
        modify = options_.modify;
    }
    // A listen-only tap changes nothing, so it runs without the permission.
    if (modify && !backend_.isTrusted(false)) throw EventTapError(EventTapError::Kind::notTrusted);
    std::shared_ptr<Tap> tap = backend_.createTap(
        eventTapMask, !modify,
        [this](InputEvent event) {
            callingThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
            std::optional<InputEvent> handled = tapCallback(event);
            callingThread_.store(std::thread::id{}, std::memory_order_relaxed);
            return handled;
        },
        [this] { afterDelivery(); });
    if (!tap) throw EventTapError(EventTapError::Kind::creationFailed);

    std::promise<void> ready;
    std::future<void> running = ready.get_future();
    {
        std::lock_guard guard(lock_);
        if (tap_) return;  // a concurrent start won; ours never ran
        // The thread shares the tap, so a thread that was let go by a stop from its own callback
        // still has a tap to return to.
        thread_ = std::thread([tap, ready = std::move(ready)]() mutable {
            pthread_setname_np(pthread_self(),
                               std::string(threadName.substr(0, threadNameLength)).c_str());
            tap->setEnabled(true);
            ready.set_value();
            tap->run();
        });
        tap_ = std::move(tap);
    }
    running.wait();
}

void EventTapController::stop() {
    std::shared_ptr<Tap> tap;
    std::thread thread;
    {
        std::lock_guard guard(lock_);
        tap = std::move(tap_);
        thread = std::move(thread_);
    }
    if (!tap) return;
    const bool insideCallback =
        callingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    tap->setEnabled(false);
    tap->stopLoop();
    // From inside the callback the thread cannot wait for itself: its loop ends once the callback
    // returns, and the thread then lets the tap go.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
    tap.reset();  // no callback starts once the tap is gone
    // The callback under way on this thread still uses the button state: the next event
    // forgets it.
    if (insideCallback) {
        buttonsReleased_.store(true);
    } else {
        forgetButtons();
        afterDelivery();  // what the last events left to write
    }
}

bool EventTapController::ensureEnabled() {
    std::lock_guard guard(lock_);
    if (!tap_ || tap_->isEnabled()) return false;
    buttonsReleased_.store(true);
    tap_->setEnabled(true);
    return true;
}

void EventTapController::forgetButtons() {
    buttonsReleased_.store(false);
    remap_.reset();
    if (heldButtons_.empty()) return;
    heldButtons_ = ButtonSet{};
    host_.setButtonDown(false);
}

// ---- events -----------------------------------------------------------------------------------

void EventTapController::afterDelivery() {
    if (std::exchange(decisionLogged_, false)) host_.finishLog();
    if (const auto click = std::exchange(measuredClick_, std::nullopt))
        health_->recordClick(click->eventTimestamp, click->startTicks, click->endTicks,
                             click->kind);
}

std::optional<InputEvent> EventTapController::tapCallback(InputEvent event) {
    const std::optional<std::string_view> kind = clickKind(event.type);
    if (!health_ || !kind) return dispatch(event);
    const uint64_t startTicks = health_->nowTicks();
    std::optional<InputEvent> handled = dispatch(event);
    // Written once the event is out; a second button event of the same frame writes the first.
    if (measuredClick_) afterDelivery();
    measuredClick_ = MeasuredClick{event.timestamp, startTicks, health_->nowTicks(), *kind};
    return handled;
}

std::optional<InputEvent> EventTapController::dispatch(InputEvent event) {
    if (buttonsReleased_.load(std::memory_order_relaxed)) forgetButtons();
    switch (event.type) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
            return handleDown(event);
        case EventType::leftMouseUp:
        case EventType::rightMouseUp:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
            return handleDragOrUp(event);
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
            return handleOtherButton(event);
        case EventType::scrollWheel:
            return handleScroll(event);
        case EventType::tapDisabledByTimeout:
            return handleTapDisabled(event, false);
        case EventType::tapDisabledByUserInput:
            return handleTapDisabled(event, true);
    }
    return event;  // a type the tap did not ask for
}

InputEvent EventTapController::handleDown(InputEvent event) {
    const Options options = this->options();
    const Side button = buttonSide(event.type);
    const Side system = swappedIf(options.swapButtons, button);

    // A remap still set for this button lost its release: the new press must not inherit it.
    if (remap_ && remap_->from == button) {
        heldButtons_.erase(remap_->to);
        remap_.reset();
    }
    heldButtons_.insert(button);
    host_.setButtonDown(true);
    if (!host_.eventIsFromMouse()) {
        // Another device's click: a multi-click cannot run across it.
        clickCounter_.lastButton.reset();
        clickCounter_.count = 0;
        return event;
    }

    const double now = uptime_.now();
    ClickClassifier::Decision& decision = decision_;
    host_.classifyClick(decision);

    // The decision is logged as it was made, or as the multi-click it continues.
    std::optional<Side> continued;
    if (clickCounter_.lastButton && clickCounter_.count >= 1 &&
        clickCounter_.isNear(now, event.location)) {
        continued = DoubleClickRule::continuedSide(
            swappedIf(options.swapButtons, *clickCounter_.lastButton), clickCounter_.lastRewritten,
            clickCounter_.count, decision.side, system);
    }
    Side chosen;
    if (continued) {
        chosen = *continued;
        decision.side = continued;
        decision.reason = "continues double-click";
    } else {
        chosen = decision.side.value_or(fallbackSide(options.fallback, system));
    }

    const bool correcting = options.modify && options.clickCorrection;
    const Side applied = correcting ? chosen : system;
    const Side emitted = swappedIf(options.swapButtons, applied);

    host_.pressDecided(ClickRecord{0, system, options.recordLabel,
                                   correcting ? std::optional(applied) : std::nullopt},
                       decision, applied);
    decisionLogged_ = true;
    if (!correcting) return event;

    const bool rewritten = emitted != button;
    if (rewritten) {
        rewrite(event, emitted, ButtonPhase::down);
        remap_ = Remap{button, emitted};
        heldButtons_.erase(button);
        heldButtons_.insert(emitted);
    }
    event.setIntegerField(IntegerField::clickState,
                          clickCounter_.press(emitted, rewritten, now, event.location));
    return event;
}

InputEvent EventTapController::handleDragOrUp(InputEvent event) {
    const bool release =
        event.type == EventType::leftMouseUp || event.type == EventType::rightMouseUp;
    const Side button = buttonSide(event.type);
    const bool remapped = remap_ && remap_->from == button;
    const Side effective = remapped ? remap_->to : button;
    if (remapped) rewrite(event, effective, release ? ButtonPhase::up : ButtonPhase::dragged);
    if (!release) return event;

    if (remapped) remap_.reset();
    heldButtons_.erase(effective);
    if (heldButtons_.empty()) host_.setButtonDown(false);
    if (clickCounter_.lastButton == effective && clickCounter_.count >= 1) {
        event.setIntegerField(IntegerField::clickState, clickCounter_.count);
    }
    return event;
}

// A middle or side button is the driver's own decision and passes unchanged; held, it counts
// like any button for the scroll filter and the gesture recognizer.
InputEvent EventTapController::handleOtherButton(InputEvent event) {
    const int64_t button = event.integerField(IntegerField::buttonNumber);
    if (event.type == EventType::otherMouseDown) {
        heldButtons_.insert(button);
        host_.setButtonDown(true);
    } else {
        heldButtons_.erase(button);
        if (heldButtons_.empty()) host_.setButtonDown(false);
    }
    return event;
}

InputEvent EventTapController::handleTapDisabled(InputEvent event, bool userInput) {
    if (health_) health_->recordTimeout(userInput);
    forgetButtons();  // what was held went out unmodified while the tap was off
    {
        std::lock_guard guard(lock_);
        if (tap_ && !tap_->isEnabled()) tap_->setEnabled(true);
    }
    host_.log(userInput ? "event tap re-enabled after user input"
                        : "event tap re-enabled after timeout");
    return event;
}

void EventTapController::rewrite(InputEvent& event, Side side, ButtonPhase phase) {
    const bool left = side == Side::left;
    switch (phase) {
        case ButtonPhase::down:
            event.type = left ? EventType::leftMouseDown : EventType::rightMouseDown;
            break;
        case ButtonPhase::up:
            event.type = left ? EventType::leftMouseUp : EventType::rightMouseUp;
            break;
        case ButtonPhase::dragged:
            event.type = left ? EventType::leftMouseDragged : EventType::rightMouseDragged;
            break;
    }
    event.setIntegerField(IntegerField::buttonNumber, left ? 0 : 1);
}

}  // namespace clickvane
