/*
 * Feeds hand-built touch frames to a tracker through ingest() and reads back its tracks,
 * downTracks() and lastFrameTime(). No tracker is shared between tests; within a test the order of
 * frames matters, since a contact absent from a frame loses its track. Two seeded random tests
 * compare answers the tracker gives for resting and size rise with the same answers computed
 * afresh from the samples. The last test covers the JSON form of the configuration.
 */
#include "touch_engine/contact_tracker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "frames.hpp"
#include "touch_engine/json/engine_json.hpp"

namespace clickvane {
namespace {

using testing::finger;
using testing::frameAt;

std::vector<float> xsOf(const std::vector<const ContactTracker::Track*>& tracks) {
    std::vector<float> xs;
    for (auto* track : tracks)
        xs.push_back(track->latest.x);
    return xs;
}

// Thousands of contacts in one frame: exactly the down ones that the next
// frame carries again survive it.
TEST(ContactTracker, CrowdedFramesKeepExactlyTheirDownContacts) {
    ContactTracker tracker;
    std::vector<Contact> crowd;
    // Ids run down from 3000 to 1. Every third contact, starting with the first, hovers: 1000 of
    // the 3000, which leaves 2000 tracks.
    for (int32_t id = 0; id < 3000; ++id)
        crowd.push_back(finger(3000 - id, 0.5f, 0.5f,
                               id % 3 ? TouchPhase::touching : TouchPhase::hoverInRange));
    tracker.ingest(frameAt(1.0, crowd));
    EXPECT_EQ(tracker.tracks().size(), 2000u);

    // The first 1500 entries hold ids 3000 to 1501, 500 of them hovering, so 1000 tracks stay and
    // the ids up to 1500 are gone.
    std::vector<Contact> half(crowd.begin(), crowd.begin() + 1500);
    tracker.ingest(frameAt(1.1, half));
    EXPECT_EQ(tracker.tracks().size(), 1000u);
    for (const auto& [id, track] : tracker.tracks()) {
        EXPECT_GT(id, 1500);
        EXPECT_NE((3000 - id) % 3, 0);
    }
}

TEST(ContactTracker, TracksStartOnlyWhenDown) {
    ContactTracker tracker;
    tracker.ingest(frameAt(1.0, {finger(1, 0.3f, 0.5f, TouchPhase::hoverInRange)}));
    EXPECT_TRUE(tracker.tracks().empty());
    tracker.ingest(frameAt(1.1, {finger(1, 0.3f, 0.5f, TouchPhase::makeTouch)}));
    ASSERT_EQ(tracker.tracks().size(), 1u);
    EXPECT_EQ(tracker.tracks().at(1).firstSeen, 1.1);
    EXPECT_EQ(tracker.lastFrameTime(), 1.1);
}

TEST(ContactTracker, BreakTouchUpdatesThenRemoves) {
    ContactTracker tracker;
    tracker.ingest(frameAt(1.0, {finger(1, 0.3f)}));
    tracker.ingest(frameAt(1.1, {finger(1, 0.3f, 0.5f, TouchPhase::breakTouch)}));
    EXPECT_TRUE(tracker.tracks().empty());
}

TEST(ContactTracker, MissingForOneFrameStartsAFreshTrack) {
    ContactTracker tracker;
    for (double t = 0; t < 0.5; t += 0.01)
        tracker.ingest(frameAt(t, {finger(1, 0.3f)}));
    // An empty frame drops the track at once. The finger has lain still for half a second, long
    // enough to rest, so the checks below show that neither start time nor resting state returns
    // with the same id.
    tracker.ingest(frameAt(0.5, {}));
    EXPECT_TRUE(tracker.tracks().empty());
    tracker.ingest(frameAt(0.51, {finger(1, 0.3f)}));
    const auto& track = tracker.tracks().at(1);
    EXPECT_EQ(track.firstSeen, 0.51);
    EXPECT_FALSE(track.isResting);
}

struct RestCase {
    double downFor;
    float travelMm;  // moved in y over the last 0.25 s
    bool resting;
};

class ContactTrackerResting : public ::testing::TestWithParam<RestCase> {};

TEST_P(ContactTrackerResting, NeedsTimeAndStillness) {
    const RestCase c = GetParam();
    ContactTracker tracker;
    const float start = 0.5f;
    const float end = start + c.travelMm / float(tracker.surface.height);
    const int steps = 30;
    // Still until 0.25 s before the end, then a steady move over the last 0.25 s.
    for (int i = 0; i <= steps; ++i) {
        // For downFor 0.3 the frames are 0.01 s apart and the move starts at 0.05 s. For 0.2 the
        // start falls before the first frame, which has no effect as that case does not travel.
        double t = c.downFor * i / steps;
        double moveStart = c.downFor - 0.25;
        float y = t <= moveStart ? start : start + (end - start) * float((t - moveStart) / 0.25);
        tracker.ingest(frameAt(t, {finger(1, 0.3f, y)}));
    }
    const auto& track = tracker.tracks().at(1);
    EXPECT_EQ(track.isResting, c.resting);
    // A resting track's anchor sits at the latest position. The 0.2 s case is kept out of the
    // other branch because its finger never moves, so no difference can be expected there.
    if (c.resting) {
        EXPECT_EQ(track.anchorY, track.latest.y);
    } else if (c.downFor >= 0.25) {
        EXPECT_NE(track.anchorY, track.latest.y);  // the anchor stays where it last rested
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContactTrackerResting,
                         ::testing::Values(RestCase{0.2, 0.0f, false}, RestCase{0.3, 1.0f, true},
                                           RestCase{0.3, 2.0f, false}, RestCase{2.0, 1.4f, true}));

// Resting is carried from frame to frame while a finger barely moves; whatever the path, the
// answer must be the one a full look at the resting span gives. Fingers wander about the limit,
// and the surface, the resting span and the clock change on the way.
TEST(ContactTracker, RestingMatchesTheWholeSpanAtEveryFrame) {
    ContactTracker tracker;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.004f, 0.004f);
    std::bernoulli_distribution lurch(0.03);
    float xs[] = {0.3f, 0.7f};
    float ys[] = {0.5f, 0.5f};
    double t = 0;
    // Two fingers over 3000 frames give at most 6000 checks. The bounds at the end make sure that
    // agreement is not reached by one constant answer.
    size_t restingFrames = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        if (frame == 1000) tracker.surface = {150, 260};
        if (frame == 1500) tracker.config.restMinDuration = 0.4;
        t += frame == 2000 ? -0.5 : 1.0 / 90;
        std::vector<Contact> contacts;
        for (int32_t i = 0; i < 2; ++i) {
            // A lurch divides by 0.02, which makes the x jitter 50 times larger, up to 0.2 of the
            // width; otherwise a step stays within 0.004.
            const float reach = lurch(random) ? 0.02f : 1.0f;
            xs[i] = std::clamp(xs[i] + jitter(random) / reach, 0.0f, 1.0f);
            ys[i] = std::clamp(ys[i] + jitter(random), 0.0f, 1.0f);
            contacts.push_back(finger(i + 1, xs[i], ys[i]));
        }
        tracker.ingest(frameAt(t, contacts));
        for (const auto& [id, track] : tracker.tracks()) {
            const double span = tracker.config.restMinDuration;
            // Both limits are inclusive. travel() is asked anew for the whole span with the
            // current surface and config, so an outdated carried-over answer shows up as a
            // mismatch.
            const bool resting =
                t - track.firstSeen >= span &&
                track.travel(t - span, tracker.surface) <= tracker.config.restMaxTravel;
            ASSERT_EQ(track.isResting, resting) << "finger " << id << ", frame " << frame;
            restingFrames += resting ? 1 : 0;
        }
    }
    // Both answers came up often.
    EXPECT_GT(restingFrames, 300u);
    EXPECT_LT(restingFrames, 5700u);
}

TEST(ContactTracker, HistoryKeepsSampleExactlyAtTheWindowEdge) {
    ContactTracker::Config config;
    config.historyWindow = 0.5;
    ContactTracker tracker(config);
    for (double t : {1.0, 1.25, 1.5, 1.75})
        tracker.ingest(frameAt(t, {finger(1, 0.3f)}));
    const auto samples = tracker.tracks().at(1).samples();
    // With the newest sample at 1.75 and a window of 0.5 the cutoff is 1.25: that sample stays and
    // 1.0 goes. The times are exact in binary, so the edge is hit precisely.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples.front().t, 1.25);
    EXPECT_EQ(samples.back().t, 1.75);
    EXPECT_EQ(samples.back().area, 80.0f);
}

TEST(ContactTracker, DownTracksAreSortedAndExpireWhenStale) {
    ContactTracker tracker;
    tracker.ingest(frameAt(10.0, {finger(1, 0.7f), finger(2, 0.3f)}));
    EXPECT_EQ(xsOf(tracker.downTracks(10.0)), (std::vector<float>{0.3f, 0.7f}));
    // Exactly 5 s after the last frame the tracks still count; 15.01 is past the limit. Only the
    // query time changes, no frame is ingested.
    EXPECT_EQ(tracker.downTracks(15.0).size(), 2u);
    EXPECT_TRUE(tracker.downTracks(15.01).empty());
}

TEST(ContactTracker, SizeIncreaseIsLastMinusMinimum) {
    ContactTracker tracker;
    const float sizes[] = {0.5f, 0.4f, 0.9f, 0.8f};
    const double times[] = {1.0, 1.0625, 1.125, 1.1875};
    for (int i = 0; i < 4; ++i) {
        tracker.ingest(frameAt(times[i], {finger(1, 0.3f, 0.5f, TouchPhase::touching, sizes[i])}));
    }
    const auto& track = tracker.tracks().at(1);
    // The window reaches back to 0.9875 and covers all four sizes: last 0.8 minus lowest 0.4, with
    // the peak of 0.9 ignored. The difference is taken in float and then widened, which the exact
    // comparison depends on.
    EXPECT_EQ(track.sizeIncrease(0.2, 1.1875), double(0.8f - 0.4f));
    EXPECT_EQ(track.sizeIncrease(0.2, 5.0), 0.0);  // no sample in the window
    EXPECT_EQ(track.rise(&ContactTracker::Sample::majorAxis, 0.2, 1.1875), 0.0);
}

// The size's rise without the walk must be the walk's, bit for bit: frames dense and sparse, gaps
// longer than the history, sizes that repeat, time going back, the history shortened.
TEST(ContactTracker, SizeIncreaseMatchesTheWalkAtEveryFrame) {
    ContactTracker tracker;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> size(0, 12);
    // Weights out of 100, matched to gaps by index: 60% of the steps are 1 ms, 2% jump 1.5 s ahead
    // and 2% go 0.3 s back.
    std::discrete_distribution<int> gap({60, 30, 6, 2, 2});
    const double gaps[] = {0.001, 1.0 / 90, 0.15, 1.5, -0.3};
    double t = 0;
    for (int frame = 0; frame < 4000; ++frame) {
        if (frame == 2500) tracker.config.historyWindow = 0.3;
        t += gaps[gap(random)];
        tracker.ingest(frameAt(
            t, {finger(1, 0.5f, 0.5f, TouchPhase::touching, 0.25f + 0.05f * float(size(random)))}));
        const auto& track = tracker.tracks().at(1);
        for (double window : {0.05, 0.2, 0.5, 2.0}) {
            for (double at : {t, t + 0.1, t - 0.05}) {
                ASSERT_EQ(track.sizeIncrease(window, at),
                          track.rise(&ContactTracker::Sample::size, window, at))
                    << "frame " << frame << ", window " << window << ", at " << at - t;
            }
        }
    }
}

TEST(ContactTracker, ResetEmptiesEverything) {
    ContactTracker tracker;
    tracker.ingest(frameAt(3.0, {finger(1, 0.3f)}));
    tracker.reset();
    EXPECT_TRUE(tracker.downTracks(3.0).empty());
    EXPECT_EQ(tracker.lastFrameTime(), 0.0);
}

TEST(ContactTrackerJson, ConfigIsStrict) {
    auto config = json::fromJson<ContactTracker::Config>(
        R"({"staleTimeout":4,"historyWindow":2,"restMaxTravel":1,"restMinDuration":0.5})");
    EXPECT_EQ(config.historyWindow, 2.0);
    EXPECT_EQ(config.restMinDuration, 0.5);
    // Encoding and decoding again must give an equal config. Below, a missing key and a number
    // written as a string are both refused rather than replaced by a default.
    EXPECT_EQ(json::fromJson<ContactTracker::Config>(json::toJson(config)), config);
    EXPECT_THROW(json::fromJson<ContactTracker::Config>(
                     R"({"historyWindow":2,"restMaxTravel":1,"restMinDuration":0.5})"),
                 json::DecodeError);
    EXPECT_THROW(
        json::fromJson<ContactTracker::Config>(
            R"({"staleTimeout":"4","historyWindow":2,"restMaxTravel":1,"restMinDuration":0.5})"),
        json::DecodeError);
}

}  // namespace
}  // namespace clickvane
