/*
 * Checks a seeded generator of touch sessions at two levels: its text must be reproducible and
 * parse back to an equal session, and its frames and clicks must behave like real input. Each
 * session comes from a fixed seed, so the numeric bounds meet the same data on every run. The
 * later tests walk the record lines, following contacts from frame to frame or looking back over
 * the frames before each click.
 */
#include "synth/session_synth.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace clickvane::synth {
namespace {

std::vector<ClickRecord> clicksOf(const Session& session) {
    std::vector<ClickRecord> clicks;
    for (const RecordLine& line : session) {
        if (line.click) clicks.push_back(*line.click);
    }
    return clicks;
}

TEST(SessionSynth, SameSeedSameBytes) {
    SynthOptions options{.seed = 7, .clicks = 12};
    std::string text = sessionText(synthesizeSession(options));
    EXPECT_EQ(sessionText(synthesizeSession(options)), text);
    // Only the seed changes, so a difference in the text must come from it.
    options.seed = 8;
    EXPECT_NE(sessionText(synthesizeSession(options)), text);
}

// FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64. The loop reads
// unsigned char because a negative char would sign-extend and disturb the upper bits, giving
// different hashes across platforms.
uint64_t fnv1a(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

// The bytes are fixed for every platform and standard library; a deliberate
// change to the generator updates this reference.
TEST(SessionSynth, MatchesTheReferenceBytes) {
    std::string text = sessionText(synthesizeSession({.seed = 7, .clicks = 12}));
    EXPECT_EQ(text.size(), 518105u);
    EXPECT_EQ(fnv1a(text), 0x6717cc1d87edbff4ULL);
}

TEST(SessionSynth, ParsesBackWithTheClicksAndLabelsAsked) {
    struct Case {
        LabelMode mode;
        const char* note;
    };
    // Mixed labelling has no fixed note. Its expected note is built from the first click's label
    // at the end of the loop.
    for (Case c :
         {Case{LabelMode::left, "Clickvane label=left"},
          Case{LabelMode::right, "Clickvane label=right"},
          Case{LabelMode::none, "Clickvane label=none"}, Case{LabelMode::mixed, nullptr}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Session session = synthesizeSession({.seed = 3, .clicks = 40, .label = c.mode});
        ASSERT_EQ(Recording::parse(sessionText(session)), session);
        ASSERT_TRUE(session.front().meta);

        std::vector<ClickRecord> clicks = clicksOf(session);
        ASSERT_EQ(clicks.size(), 40u);
        // Keeping the labels as optionals makes "no label" a member of its own, so one comparison
        // proves both which labels occur and that no other does. Mixed mode must yield both sides
        // and no unlabelled click.
        std::set<std::optional<Side>> labels;
        for (const ClickRecord& click : clicks) {
            labels.insert(click.label);
            EXPECT_FALSE(click.appliedSide);
        }
        switch (c.mode) {
            case LabelMode::left:
                EXPECT_EQ(labels, std::set<std::optional<Side>>{Side::left});
                break;
            case LabelMode::right:
                EXPECT_EQ(labels, std::set<std::optional<Side>>{Side::right});
                break;
            case LabelMode::none:
                EXPECT_EQ(labels, std::set<std::optional<Side>>{std::nullopt});
                break;
            case LabelMode::mixed:
                EXPECT_EQ(labels, (std::set<std::optional<Side>>{Side::left, Side::right}));
                break;
        }
        std::string note = c.note ? c.note : Recording::note(clicks.front().label);
        EXPECT_EQ(session.front().meta->note, note);
    }
}

// Frames come at about 90 per second; every contact starts with makeTouch,
// stays touching, and ends with one breakTouch frame.
TEST(SessionSynth, FramesAndContactLivesAreRealistic) {
    Session session = synthesizeSession({.seed = 11, .clicks = 30});
    std::map<int32_t, TouchPhase> lastPhase;  // of the contacts in the previous frame
    // Below zero, so a first frame at time 0 passes the strict order check and is left out of the
    // gap check.
    double previous = -1;
    int regularGaps = 0, frames = 0;
    for (const RecordLine& line : session) {
        if (!line.frame) continue;
        const TouchFrame& frame = *line.frame;
        ASSERT_GT(frame.timestamp, previous);
        double gap = frame.timestamp - previous;
        if (previous >= 0 &&
            gap < 0.1) {  // within one touch: 1/90 s with jitter, 2/90 s after a dropped frame
            // One interval is about 0.0111 s and two are 0.0222 s. The bounds leave about 0.0016 s
            // of jitter below the first and above the second.
            EXPECT_GE(gap, 0.0095);
            EXPECT_LE(gap, 0.0238);
            // Adds 1 for a gap of one interval: 0.0127 is 0.0111 plus the same jitter.
            regularGaps += gap < 0.0127;
        }
        previous = frame.timestamp;
        ++frames;

        std::map<int32_t, TouchPhase> phases;
        for (const Contact& contact : frame.contacts) {
            auto before = lastPhase.find(contact.id);
            if (before == lastPhase.end()) {
                // An id absent from the previous frame is a new contact, even if it was used
                // earlier in the session.
                EXPECT_EQ(contact.phase, TouchPhase::makeTouch);
            } else {
                // A break must be the contact's last frame, so seeing the id again right after one
                // is an error.
                EXPECT_NE(before->second, TouchPhase::breakTouch);
                EXPECT_NE(contact.phase, TouchPhase::makeTouch);
            }
            EXPECT_GT(contact.size, 0.f);
            EXPECT_LE(contact.size, 1.6f);
            EXPECT_GT(contact.majorAxis, contact.minorAxis);
            EXPECT_GE(contact.x, 0.f);
            EXPECT_LE(contact.x, 1.f);
            phases[contact.id] = contact.phase;
        }
        // The reverse check: a contact may vanish only after a break frame. Contacts in the
        // session's final frame are not covered, since no frame follows.
        for (auto [id, phase] : lastPhase) {
            if (!phases.count(id)) {
                EXPECT_EQ(phase, TouchPhase::breakTouch) << "contact " << id;
            }
        }
        lastPhase = phases;
    }
    // Multiplying first matters, as 9 / 10 alone is 0 in integers. The frames that open a touch
    // are in the total too, so they count against the 90%.
    EXPECT_GT(regularGaps, frames * 9 / 10);
}

// The presser is on the labelled side and is the contact that grew most just
// before the click; the system stand-in agrees with it on most clicks only.
TEST(SessionSynth, PresserMatchesLabelAndSystemSideErrsSometimes) {
    Session session = synthesizeSession({.seed = 5, .clicks = 200});
    int agree = 0, multiFinger = 0;
    for (const ReplayStep& step : Recording::replayOrder(session)) {
        if (!step.click) continue;
        const ClickRecord& click = *step.click;
        // Sizes of each contact over the 0.2 s before the click.
        std::map<int32_t, std::pair<float, float>> minAndLast;
        std::map<int32_t, float> x;
        for (const RecordLine& line : session) {
            if (!line.frame || line.frame->timestamp > click.t ||
                line.frame->timestamp < click.t - 0.2)
                continue;
            for (const Contact& contact : line.frame->contacts) {
                // A contact that lifts inside the window is skipped from then on, but keeps the
                // samples taken while it was down.
                if (!isDown(contact.phase)) continue;
                // try_emplace leaves an existing entry alone, so the first sample seeds both
                // values. Later ones lower the minimum and replace the last: sizes 0.5, 0.4, 0.7
                // give 0.4 and 0.7, a growth of 0.3. This relies on frames being in time order.
                auto [it, fresh] = minAndLast.try_emplace(contact.id, contact.size, contact.size);
                it->second = {std::min(it->second.first, contact.size), contact.size};
                x[contact.id] = contact.x;
            }
        }
        ASSERT_FALSE(minAndLast.empty());
        int32_t presser = minAndLast.begin()->first;
        for (auto [id, sizes] : minAndLast) {
            // Looked up anew on each pass because the presser may have just changed. The strict
            // comparison leaves a tie with the lower id.
            auto best = minAndLast[presser];
            if (sizes.second - sizes.first > best.second - best.first) presser = id;
        }
        ASSERT_TRUE(click.label);
        EXPECT_EQ(x[presser] < 0.5f ? Side::left : Side::right, *click.label)
            << "click at " << click.t;
        agree += click.systemSide == *click.label;
        multiFinger += minAndLast.size() > 1;
    }
    // Of 200 clicks, over half must involve several fingers. Agreement must lie between 141 and
    // 194, so a system side that is nearly perfect fails as surely as one that guesses.
    EXPECT_GT(multiFinger, 100);
    EXPECT_GT(agree, 140);
    EXPECT_LT(agree, 195);
}

TEST(SessionSynth, WritesARecordingFile) {
    auto path = std::filesystem::path(testing::TempDir()) / "synth-session.jsonl";
    Session session = synthesizeSession({.seed = 2, .clicks = 3});
    writeSession(session, path);
    EXPECT_EQ(Recording::read(path), session);
    std::filesystem::remove(path);
    // The file has just been removed, so the folders in this path do not exist. The failure must
    // reach the caller as an exception.
    EXPECT_THROW(writeSession(session, path / "not-a-folder" / "x.jsonl"),
                 std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace clickvane::synth
