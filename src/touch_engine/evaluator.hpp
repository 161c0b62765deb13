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

/// The counts of the report, gathered one outcome at a time.
struct Tally {
    int64_t clicks = 0;
    int64_t labelled = 0;
    int64_t systemCorrect = 0;     // labelled, and the system's side was the label
    int64_t effectiveCorrect = 0;  // labelled, and the delivered side was the label
    int64_t ambiguous = 0;         // labelled, and the decision had no side
    int64_t regressions = 0;       // labelled, the system was right and the delivered side is not
    int64_t changed = 0;           // every outcome delivered differently from the system

    void add(const Outcome& outcome);

    bool operator==(const Tally&) const = default;
};

struct Result {
    /// Sessions in the order given, clicks in replay order; empty when only
    /// the tally was kept.
    std::vector<Outcome> outcomes;
    Tally tally;

    /// The outcomes whose click carries a label, in order.
    std::vector<std::reference_wrapper<const Outcome>> labelled() const;
    int64_t labelledCount() const { return tally.labelled; }
    int64_t systemCorrect() const { return tally.systemCorrect; }
    int64_t effectiveCorrect() const { return tally.effectiveCorrect; }
    int64_t ambiguous() const { return tally.ambiguous; }
    int64_t regressions() const { return tally.regressions; }
    int64_t changed() const { return tally.changed; }
    /// Six lines, no final LF.
    std::string summary() const;

    bool operator==(const Result&) const = default;
};

/// What a result keeps besides its tally. Every outcome holds its decision
/// with a score per contact, so a report over many clicks keeps only counts.
enum class Keep { outcomes, tallyOnly };

/// Replays each session on its own (fresh tracker, fresh multi-click state)
/// and concatenates the outcomes.
Result evaluate(std::span<const Session> sessions, const ContactTracker::Config& tracker,
                const ClickClassifier& classifier, Keep keep = Keep::outcomes);
Result evaluate(const Session& session, const ContactTracker::Config& tracker,
                const ClickClassifier& classifier);

/// Feeds the session's frames in replay order to a fresh tracker on the
/// session's surface and calls `atClick` at every click line with the tracker
/// as it stands at that moment. The common walk of every consumer of sessions.
void replay(const Session& session, const ContactTracker::Config& tracker,
            const std::function<void(const ContactTracker&, const ClickRecord&)>& atClick);

}  // namespace clickvane::Evaluator
