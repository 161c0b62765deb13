/*
 * Runs made-up click sessions through Evaluator::evaluate() and checks each click's decided side,
 * reason and resulting side, then the totals and the printed summary. A Press gives the time, the
 * side the fingers point to (or none), the system's side and optionally the true side. Clicks of
 * one session within the double-click interval influence each other, so the spacing of the times
 * matters. That interval is a setting shared by all evaluations.
 */
#include "touch_engine/evaluator.hpp"

#include <gtest/gtest.h>

#include "replay_sessions.hpp"

namespace clickvane {
namespace {

using testing::Press;
using testing::pressSession;
constexpr auto L = Side::left;
constexpr auto R = Side::right;

struct Seen {
    std::optional<Side> side;
    std::string reason;
    Side effective;

    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << (seen.side ? rawValue(*seen.side) : "none") << " [" << seen.reason << "] -> "
               << rawValue(seen.effective);
}

std::vector<Seen> seen(const Evaluator::Result& result) {
    std::vector<Seen> list;
    for (const auto& o : result.outcomes)
        list.push_back({o.decision.side, o.decision.reason, o.effective});
    return list;
}

Evaluator::Result evaluate(const std::vector<Press>& presses) {
    return Evaluator::evaluate(pressSession(presses), ContactTracker::Config{}, ClickClassifier{});
}

const std::string continues = "continues double-click";
const std::string byScore = "presser score 0.50 vs 0.00";

TEST(Evaluator, RulesDecideAndUndecidedClicksKeepTheSystemSide) {
    // One second apart, the clicks do not form a sequence. The second has no decision and takes
    // the system's right; only the first ends on another side than the system chose, so changed()
    // is 1.
    const auto result = evaluate({{1.0, R, L}, {2.0, std::nullopt, R}, {3.0, L, L}});
    EXPECT_EQ(seen(result), (std::vector<Seen>{{R, byScore, R},
                                               {std::nullopt, "single contact: keep Linux", R},
                                               {L, byScore, L}}));
    EXPECT_EQ(result.outcomes[0].click, (ClickRecord{1.0, L, std::nullopt, std::nullopt}));
    EXPECT_EQ(result.changed(), 1);
}

TEST(Evaluator, SequenceStartsOnlyWithinTheInterval) {
    // The first click was rewritten to the right; a second one at exactly the
    // interval keeps that side, a little later it is judged on its own.
    EXPECT_EQ(seen(evaluate({{1.0, R, L}, {1.5, L, L}}))[1], (Seen{R, continues, R}));
    EXPECT_EQ(seen(evaluate({{1.0, R, L}, {1.51, L, L}}))[1], (Seen{L, byScore, L}));
    // The first click of a session never continues, however early.
    EXPECT_EQ(seen(evaluate({{0.4, R, L}}))[0], (Seen{R, byScore, R}));
}

TEST(Evaluator, SequenceNotRewrittenStaysWithTheSystem) {
    // The second click alone would go right, against the system; the first was not rewritten, so
    // the second is held to the system's left. In the next check decision and system both say
    // right, and the ordinary reason stays.
    EXPECT_EQ(seen(evaluate({{1.0, L, L}, {1.3, R, L}}))[1], (Seen{L, continues, L}));
    // Agreeing with the system forces nothing.
    EXPECT_EQ(seen(evaluate({{1.0, L, L}, {1.3, R, R}}))[1], (Seen{R, byScore, R}));
}

TEST(Evaluator, RewriteIsFollowedForTwoMoreClicksOnly) {
    // All gaps are 0.2 s, inside the interval, and each click alone would be turned right. The
    // first is changed on its score, two more follow it, and the fourth falls back to the system's
    // left.
    const auto result = evaluate({{1.0, R, L}, {1.2, R, L}, {1.4, R, L}, {1.6, R, L}, {1.8, R, L}});
    EXPECT_EQ(seen(result), (std::vector<Seen>{{R, byScore, R},
                                               {R, continues, R},
                                               {R, continues, R},
                                               {L, continues, L},
                                               // the count restarts, but the previous click
                                               // kept the system's side, so this one does too
                                               {L, continues, L}}));
}

TEST(Evaluator, SequencesDoNotCrossSessions) {
    const std::vector<Session> sessions = {pressSession({{1.0, R, L}}),
                                           pressSession({{0.4, L, L}})};
    // Were the second session's click part of the first's sequence, it would be forced right.
    const auto result = Evaluator::evaluate(sessions, ContactTracker::Config{}, ClickClassifier{});
    EXPECT_EQ(seen(result), (std::vector<Seen>{{R, byScore, R}, {L, byScore, L}}));
}

TEST(Evaluator, IntervalIsTheSharedSetting) {
    EXPECT_EQ(Evaluator::doubleClickInterval(), 0.5);
    Evaluator::setDoubleClickInterval(0.1);
    const auto result = evaluate({{1.0, R, L}, {1.2, L, L}});
    // The interval is static, so it is put back before the check; other tests count on 0.5. With
    // 0.1 the gap of 0.2 s is too long for a sequence.
    Evaluator::setDoubleClickInterval(Evaluator::defaultDoubleClickInterval);
    EXPECT_EQ(seen(result)[1], (Seen{L, byScore, L}));
}

TEST(Evaluator, CountsAndSummary) {
    const auto result = evaluate({
        {1.0, R, L, R},             // corrected
        {2.0, L, R, R},             // regression: the system was right
        {3.0, std::nullopt, L, L},  // ambiguous, system right
        {4.0, std::nullopt, L, R},  // ambiguous, system wrong
        {5.0, R, L, std::nullopt},  // unlabelled change
        {6.0, std::nullopt, R, std::nullopt},
    });
    EXPECT_EQ(result.labelled().size(), 4u);
    // labelled() hands out references into result.outcomes, not copies, so they are usable only
    // while the result lives.
    EXPECT_EQ(&result.labelled()[3].get(), &result.outcomes[3]);
    EXPECT_EQ(result.labelledCount(), 4);
    // The system is right on clicks 2 and 3, the resulting side on 1 and 3. Click 6 is undecided
    // but has no label, so ambiguous() stays at 2, while changed() counts click 5 without one.
    EXPECT_EQ(result.systemCorrect(), 2);
    EXPECT_EQ(result.effectiveCorrect(), 2);
    EXPECT_EQ(result.ambiguous(), 2);
    EXPECT_EQ(result.regressions(), 1);
    EXPECT_EQ(result.changed(), 3);
    EXPECT_EQ(result.summary(),
              "clicks: 6, changed from Linux's decision: 3\n"
              "labelled clicks: 4\n"
              "Linux correct:        2/4 (50.0%)\n"
              "Clickvane correct: 2/4 (50.0%)\n"
              "ambiguous (kept Linux decision): 2\n"
              "regressions (Linux right, Clickvane wrong): 1");
}

TEST(Evaluator, SummaryRoundsToOneDecimalAndHasNoPercentagesWithoutLabels) {
    // The system is right only on the third click, the resulting side only on the first two: 1/3
    // and 2/3, rounded to 33.3 and 66.7.
    const auto thirds = evaluate({{1.0, R, L, R}, {2.0, R, L, R}, {3.0, L, R, R}});
    EXPECT_NE(thirds.summary().find("Linux correct:        1/3 (33.3%)\n"
                                    "Clickvane correct: 2/3 (66.7%)"),
              std::string::npos)
        << thirds.summary();

    const Evaluator::Result empty =
        Evaluator::evaluate(std::vector<Session>{}, {}, ClickClassifier{});
    EXPECT_EQ(empty.summary(),
              "clicks: 0, changed from Linux's decision: 0\n"
              "labelled clicks: 0\n"
              "Linux correct:        0/0 (n/a)\n"
              "Clickvane correct: 0/0 (n/a)\n"
              "ambiguous (kept Linux decision): 0\n"
              "regressions (Linux right, Clickvane wrong): 0");
}

TEST(Evaluator, ATallyAloneCountsTheSame) {
    const std::vector<Session> sessions = {
        pressSession({{1.0, R, L, R}, {2.0, L, R, R}, {3.0, std::nullopt, L, L}}),
        pressSession({{1.0, R, L, std::nullopt}, {4.0, std::nullopt, L, R}})};
    const auto full = Evaluator::evaluate(sessions, {}, ClickClassifier{});
    const auto counted =
        Evaluator::evaluate(sessions, {}, ClickClassifier{}, Evaluator::Keep::tallyOnly);
    // With tallyOnly no outcomes are kept, so the summary has to come from the tally alone, added
    // up here over both sessions.
    EXPECT_TRUE(counted.outcomes.empty());
    EXPECT_EQ(full.tally.clicks, 5);
    EXPECT_EQ(counted.tally, full.tally);
    EXPECT_EQ(counted.summary(), full.summary());
}

TEST(Evaluator, ClicksWithoutFramesUseAnEmptyTracker) {
    Session session = {RecordLine(ClickRecord{1.0, R, L, std::nullopt})};
    const auto result = Evaluator::evaluate(session, {}, ClickClassifier{});
    // With no frame before it, the click finds no contacts; it is undecided and keeps the right
    // side recorded for it.
    EXPECT_EQ(seen(result), (std::vector<Seen>{{std::nullopt, "no contacts", R}}));
    EXPECT_EQ(result.ambiguous(), 1);
}

}  // namespace
}  // namespace clickvane
