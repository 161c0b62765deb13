/*
 * Replays recorded sessions and measures which side each click would have been delivered on.
 * `evaluate` reads the interval once and gives every session its own `Sequence` and tracker. At
 * each click the classifier judges the tracker's current state, `settle` may then override that
 * decision to continue a multi-click, and the finished outcome goes into the tally. Outcomes are
 * stored only on request, so the counts never depend on the stored list.
 */
#include "touch_engine/evaluator.hpp"

#include <atomic>
#include <optional>

#include "touch_engine/platform_wording.hpp"
#include "touch_engine/text_format.hpp"

namespace clickvane::Evaluator {

namespace {

std::atomic<double> interval{defaultDoubleClickInterval};

/// What the event tap remembers between presses to keep a multi-click
/// sequence on one side.
class Sequence {
  public:
    explicit Sequence(double interval) : interval_(interval) {}

    /// Applies the continuation rule to `decision` and returns the delivered side.
    Side settle(const ClickRecord& click, ClickClassifier::Decision& decision) {
        // Recordings carry no pointer position: only the time decides.
        const bool continues = previous_ && click.t - lastTime_ <= interval_;
        // Stays 1 when the pause was longer than the interval or there was no earlier click. With
        // an interval of 0.5, clicks at 1.0 and 1.4 s continue and the second counts 2; at 1.0 and
        // 1.6 s the second counts 1 again.
        int64_t count = 1;
        if (continues) {
            count = clickCount_ + 1;
            // The rule needs the previous click's state, so the members may be overwritten only
            // after this call.
            const auto forced = DoubleClickRule::continuedSide(
                previous_, previousWasRewritten_, clickCount_, decision.side, click.systemSide);
            if (forced) {
                decision.side = forced;
                decision.reason = "continues double-click";
            }
        }
        // A decision without a side leaves the click as the system had it.
        const Side effective = decision.side.value_or(click.systemSide);
        // A click delivered on the other side starts a new run at 1, even when it came within the
        // interval.
        clickCount_ = !previous_ || effective == *previous_ ? count : 1;
        previousWasRewritten_ = effective != click.systemSide;
        previous_ = effective;
        lastTime_ = click.t;
        return effective;
    }

  private:
    double interval_;
    // None until the first click is settled; `lastTime_` means nothing before that.
    std::optional<Side> previous_;
    bool previousWasRewritten_ = false;
    int64_t clickCount_ = 0;
    double lastTime_ = 0;
};

void evaluateInto(const Session& session, const ContactTracker::Config& tracker,
                  const ClickClassifier& classifier, double interval, Keep keep, Result& result) {
    Sequence sequence(interval);
    replay(session, tracker, [&](const ContactTracker& state, const ClickRecord& click) {
        ClickClassifier::Decision decision = classifier.classify(state, click.t);
        // Must precede building the outcome, because it edits the decision that is moved in there.
        const Side effective = sequence.settle(click, decision);
        Outcome outcome{click, std::move(decision), effective};
        result.tally.add(outcome);
        if (keep == Keep::outcomes) result.outcomes.push_back(std::move(outcome));
    });
}

}  // namespace

double doubleClickInterval() {
    // Relaxed order is enough: the number stands alone and publishes no other data.
    return interval.load(std::memory_order_relaxed);
}

void setDoubleClickInterval(double seconds) {
    interval.store(seconds, std::memory_order_relaxed);
}

void replay(const Session& session, const ContactTracker::Config& tracker,
            const std::function<void(const ContactTracker&, const ClickRecord&)>& atClick) {
    ContactTracker state(tracker, Recording::surface(session));
    for (const ReplayStep& step : Recording::replayOrder(session)) {
        if (step.frame) {
            state.ingest(*step.frame);
        } else {
            atClick(state, *step.click);
        }
    }
}

Result evaluate(std::span<const Session> sessions, const ContactTracker::Config& tracker,
                const ClickClassifier& classifier, Keep keep) {
    const double seconds = doubleClickInterval();
    Result result;
    for (const Session& session : sessions)
        evaluateInto(session, tracker, classifier, seconds, keep, result);
    return result;
}

Result evaluate(const Session& session, const ContactTracker::Config& tracker,
                const ClickClassifier& classifier) {
    return evaluate(std::span<const Session>(&session, 1), tracker, classifier);
}

// The references point into `outcomes`, so they last only as long as this result and its vector
// stay unchanged. A tally-only result gives an empty list even when `labelledCount()` is not zero.
std::vector<std::reference_wrapper<const Outcome>> Result::labelled() const {
    std::vector<std::reference_wrapper<const Outcome>> list;
    for (const Outcome& outcome : outcomes) {
        if (outcome.click.label) list.emplace_back(outcome);
    }
    return list;
}

void Tally::add(const Outcome& outcome) {
    const Side system = outcome.click.systemSide;
    ++clicks;
    changed += outcome.effective != system;
    // Unlabelled clicks count only towards `clicks` and `changed`.
    if (!outcome.click.label) return;
    const Side label = *outcome.click.label;
    ++labelled;
    systemCorrect += label == system;
    effectiveCorrect += label == outcome.effective;
    // A side forced by a continued multi-click is already filled in here, so such a click is not
    // ambiguous even if the classifier had no answer.
    ambiguous += !outcome.decision.side;
    regressions += label == system && outcome.effective != label;
}

std::string Result::summary() const {
    const int64_t labelled = labelledCount();
    const int64_t system = systemCorrect();
    const int64_t effective = effectiveCorrect();
    return format(
        "clicks: {}, changed from {name}'s decision: {}\n"
        "labelled clicks: {}\n"
        "{name} correct:        {}/{} ({})\n"
        "Clickvane correct: {}/{} ({})\n"
        "ambiguous (kept {name} decision): {}\n"
        "regressions ({name} right, Clickvane wrong): {}",
        tally.clicks, changed(), labelled, system, labelled, percentText(system, labelled, 1),
        effective, labelled, percentText(effective, labelled, 1), ambiguous(), regressions(),
        fmt::arg("name", wording::systemName));
}

}  // namespace clickvane::Evaluator
