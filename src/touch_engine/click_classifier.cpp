/*
 * Decides from the fingers down at a button press which side the click belongs to, and words that
 * decision for the log. Rules come first: each finger gets a score, and the best one names the
 * side if it leads clearly and lies outside the dead zone. When the rules leave the side open, the
 * learned model may settle it from the features of the same tracker and time. The decision object
 * is filled in place, so a caller can reuse its storage. A separate rule keeps the presses of a
 * multi-click sequence consistent.
 */
#include "touch_engine/click_classifier.hpp"

#include <algorithm>
#include <string_view>

#include "touch_engine/click_features.hpp"
#include "touch_engine/platform_wording.hpp"
#include "touch_engine/text_format.hpp"

namespace clickvane {

namespace {

constexpr std::string_view upper(Side side) {
    return side == Side::left ? "LEFT" : "RIGHT";
}

}  // namespace

// Both comparisons are strict, so the band's edges count as undecided. With the default split and
// dead zones, 0.45 is left, 0.5 is undecided and 0.55 is right.
std::optional<Side> ClickClassifier::side(float x) const {
    if (x < config.splitX - config.deadZoneLeft) return Side::left;
    if (x > config.splitX + config.deadZoneRight) return Side::right;
    return std::nullopt;
}

ClickClassifier::Decision ClickClassifier::classifyByRules(const ContactTracker& tracker,
                                                           double t) const {
    Decision decision;
    applyRules(tracker, t, decision);
    return decision;
}

void ClickClassifier::applyRules(const ContactTracker& tracker, double t,
                                 Decision& decision) const {
    // The decision may still hold the previous press, and the early returns below leave fields
    // untouched, so everything is reset first. Clearing keeps the capacity of the string and the
    // vector.
    decision.side.reset();
    decision.presser.reset();
    decision.reason.clear();
    decision.scores.clear();
    decision.probabilityRight.reset();
    // Kept from press to press: a press allocates nothing once the storage has grown.
    thread_local std::vector<const ContactTracker::Track*> tracks;
    tracker.downTracks(t, tracks);
    if (tracks.empty()) {
        decision.reason = "no contacts";
        return;
    }

    for (const ContactTracker::Track* track : tracks) {
        ContactScore s;
        s.id = track->latest.id;
        s.x = track->latest.x;
        s.y = track->latest.y;
        s.resting = track->isResting;
        s.growth = track->sizeIncrease(config.pressWindow, t);
        s.downFor = t - track->firstSeen;
        // With the default weights only recency counts: a finger down for 0.1 s scores 0.5 and one
        // down for 2 s scores 0. Growth is still recorded for the log.
        s.score = config.growthWeight * s.growth;
        if (s.downFor <= config.recentTouchWindow) s.score += config.recencyBonus;
        if (s.resting) s.score -= config.restingPenalty;
        decision.scores.push_back(s);
    }
    // Best first, ties in x order. An insertion sort: std::stable_sort would take a buffer from
    // the heap on every press, for a handful of fingers.
    auto better = [](const ContactScore& a, const ContactScore& b) { return a.score > b.score; };
    // The upper bound places an entry behind those with an equal score, which keeps ties in their
    // incoming order. Scores 0, 0.5, 0.5 become 0.5, 0.5, 0, the two equal ones unswapped.
    for (auto it = decision.scores.begin(); it != decision.scores.end(); ++it)
        std::rotate(std::upper_bound(decision.scores.begin(), it, *it, better), it, it + 1);

    const ContactScore& best = decision.scores[0];
    if (decision.scores.size() == 1) {
        // A lone finger is named as presser but gives no side, wherever it lies. The model cannot
        // add one either, since its features need two fingers.
        decision.presser = best.id;
        decision.reason.append("single contact: keep ").append(wording::systemName);
        return;
    }
    const double second = decision.scores[1].score;
    const double margin = best.score - second;
    // Presser and side both stay empty here. By default two fingers that both landed within 0.3 s
    // score 0.5 each, so their margin of 0 is below 0.1.
    if (margin < config.minMargin) {
        decision.reason.append("ambiguous: margin ");
        appendFixed(decision.reason, margin, 2);
        decision.reason.append(" < ");
        appendFixed(decision.reason, config.minMargin, 2);
        return;
    }
    decision.presser = best.id;
    // The presser stays set even when it lies in the dead zone; only the side is then missing,
    // which lets the model have its turn.
    decision.side = side(best.x);
    if (decision.side) {
        decision.reason.append("presser score ");
        appendFixed(decision.reason, best.score, 2);
        decision.reason.append(" vs ");
        appendFixed(decision.reason, second, 2);
    } else {
        decision.reason.append("presser in dead zone (x=");
        appendFixed(decision.reason, best.x, 2);
        decision.reason.append(")");
    }
}

ClickClassifier::Decision ClickClassifier::classify(const ContactTracker& tracker, double t) const {
    Decision decision;
    classify(tracker, t, decision);
    return decision;
}

void ClickClassifier::classify(const ContactTracker& tracker, double t, Decision& decision) const {
    applyRules(tracker, t, decision);
    // The model only settles what the rules left open; it never overrides them.
    if (decision.side || !config.useModel || !config.model) return;
    const auto features = ClickFeatures::extract(tracker, t);
    if (!features) return;

    const ClickModel::Decision verdict = config.model->decide(*features, config.modelThreshold);
    // Stored even when the model is unsure, so a probability without a side means it was asked and
    // did not decide.
    decision.probabilityRight = verdict.probabilityRight;
    const double percent = verdict.probabilityRight * 100;
    if (verdict.side) {
        decision.side = verdict.side;
        // The model's verdict replaces the rules' explanation, while presser and scores stay as
        // the rules left them. At a threshold of 0.85, a probability of 0.10 gives left and reads
        // "model: 10% right".
        decision.reason.clear();
        decision.reason.append("model: ");
        appendFixed(decision.reason, percent, 0);
        decision.reason.append("% right");
    } else {
        decision.reason.append("; model unsure (");
        appendFixed(decision.reason, percent, 0);
        decision.reason.append("% right)");
    }
}

std::string ClickClassifier::Decision::logLine(Side system, Side applied) const {
    std::string line;
    appendLogLine(line, system, applied);
    return line;
}

void ClickClassifier::Decision::appendLogLine(std::string& out, Side system, Side applied) const {
    // Once per press, on the tap's thread: built piece by piece rather than from a pattern.
    out.append("click → ").append(upper(applied));
    if (applied != system) out.append(" (was ").append(upper(system)).append(")");
    out.append("  [").append(reason).append("]  ");
    for (size_t i = 0; i < scores.size(); ++i) {
        const ContactScore& s = scores[i];
        out.append(i > 0 ? "; #" : "#").append(std::to_string(s.id)).append(" x=");
        appendFixed(out, s.x, 2);
        out.append(s.resting ? " resting Δsize=" : " active Δsize=");
        appendFixed(out, s.growth, 2, true);
        out.append(" score=");
        appendFixed(out, s.score, 2);
    }
}

std::optional<Side> DoubleClickRule::continuedSide(std::optional<Side> previous,
                                                   bool previousWasRewritten, int64_t clickCount,
                                                   std::optional<Side> proposed, Side system) {
    if (previousWasRewritten && clickCount < 3) return previous;
    // No result means the proposal needs no correction. A proposal that differs from the system's
    // side gives way to it: left proposed against a system right returns right.
    if (!proposed || *proposed == system) return std::nullopt;
    return system;
}

}  // namespace clickvane
