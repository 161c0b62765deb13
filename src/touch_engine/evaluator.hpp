#pragma once

// Offline replay of recorded sessions: what a classifier configuration would
// have made of every recorded click, compared with the system and the user.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "touch_engine/click_classifier.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane::Evaluator {

inline constexpr double defaultDoubleClickInterval = 0.5;

/// Seconds: two clicks no further apart continue one multi-click sequence.
/// One value for the whole process, safe to read and set from any thread; each
/// `evaluate` call reads it once when it starts, so a change made while an
/// evaluation runs applies to the next one.
double doubleClickInterval();
void setDoubleClickInterval(double seconds);

/// One replayed click.
struct Outcome {
    ClickRecord click;
    ClickClassifier::Decision decision;  // side and reason replaced when a sequence forced the side
    Side effective = Side::left;         // what the click would have been delivered as

    bool operator==(const Outcome&) const = default;
};

struct Result {
    std::vector<Outcome> outcomes;  // sessions in the order given, clicks in replay order

    /// The outcomes whose click carries a label, in order.
    std::vector<std::reference_wrapper<const Outcome>> labelled() const;
    int64_t labelledCount() const;
    int64_t systemCorrect() const;     // labelled, and the system's side was the label
    int64_t effectiveCorrect() const;  // labelled, and the delivered side was the label
    int64_t ambiguous() const;         // labelled, and the decision had no side
    int64_t regressions() const;  // labelled, the system was right and the delivered side is not
    int64_t changed() const;      // every outcome delivered differently from the system
    /// Six lines, no final LF.
    std::string summary() const;

    bool operator==(const Result&) const = default;
};

/// Replays each session on its own (fresh tracker, fresh multi-click state)
/// and concatenates the outcomes.
Result evaluate(std::span<const Session> sessions, const ContactTracker::Config& tracker,
                const ClickClassifier& classifier);
Result evaluate(const Session& session, const ContactTracker::Config& tracker,
                const ClickClassifier& classifier);

/// Feeds the session's frames in replay order to a fresh tracker on the
/// session's surface and calls `atClick` at every click line with the tracker
/// as it stands at that moment. The common walk of every consumer of sessions.
void replay(const Session& session, const ContactTracker::Config& tracker,
            const std::function<void(const ContactTracker&, const ClickRecord&)>& atClick);

}  // namespace clickvane::Evaluator
