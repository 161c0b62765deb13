#include "synth/session_synth.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <vector>

#include "support/atomic_file.hpp"

namespace clickvane::synth {

namespace {

constexpr double kFramePeriod = 1.0 / 90.0;

/// splitmix64: small, good enough, and the same on every platform (the
/// standard distributions are not).
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    bool chance(double probability) { return uniform() < probability; }
    /// Roughly normal, mean 0, deviation 1. The draws are sequenced: the order
    /// of operands of one expression is not fixed, and the sum depends on it.
    double noise() {
        double a = uniform();
        double b = uniform();
        double c = uniform();
        return (a + b + c - 1.5) * 2.0;
    }

  private:
    uint64_t state_;
};

double smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

struct Range {
    double low, high;
};

/// One finger of one click episode: where it lies, how big it is, and when it
/// is down. Sizes and axes follow the finger's landing, its presses and its
/// lifting off.
struct Finger {
    int32_t id = 0;
    double down = 0, up = 0;
    double x = 0, y = 0, driftX = 0, driftY = 0;
    double size = 0, majorAxis = 0, minorAxis = 0, angle = 0;
    std::vector<double> presses;  // click times
    double rise = 0.03;           // how long before a click the pressure builds up
    double gain = 1.0;            // size factor at full pressure

    // Frame-to-frame state.
    bool started = false, ended = false;
    double lastT = 0, lastX = 0, lastY = 0;

    /// 0…1: how hard the finger presses at `t`.
    double pressure(double t) const {
        constexpr double hold = 0.08, release = 0.06;
        double most = 0;
        for (double click : presses) {
            double p = t <= click ? smoothstep((t - (click - rise)) / rise)
                                  : 1 - smoothstep((t - click - hold) / release);
            most = std::max(most, p);
        }
        return most;
    }
    /// Size factor of landing (the contact spreads over ~40 ms) and lifting.
    double contactShare(double t) const {
        double landing = 0.35 + 0.65 * smoothstep((t - down) / 0.04);
        double lifting = 1 - 0.7 * smoothstep((t - (up - 0.04)) / 0.04);
        return landing * lifting;
    }
    double sizeAt(double t) const {
        return size * contactShare(t) * (1 + (gain - 1) * pressure(t));
    }
    bool isDownAt(double t) const { return down <= t && t < up; }
};

Finger placeFinger(Random& random, Range x, Range y, Range size, double drift) {
    Finger finger;
    finger.x = random.uniform(x.low, x.high);
    finger.y = random.uniform(y.low, y.high);
    finger.driftX = drift * random.noise();
    finger.driftY = drift * random.noise();
    finger.size = random.uniform(size.low, size.high);
    finger.majorAxis = random.uniform(8.5, 13.0);  // mm
    finger.minorAxis = finger.majorAxis * random.uniform(0.7, 0.85);
    finger.angle = random.uniform(1.25, 1.9);  // rad, fingers point along the mouse
    return finger;
}

/// The fingers and presses of one click, or one double click.
struct Episode {
    std::vector<Finger> fingers;
    std::vector<ClickRecord> clicks;
    double begin = 0, end = 0;
};

/// The stand-in for the system's own decision: the side of the biggest
/// contact. Right for a lone finger, often wrong when a resting finger is
/// bigger than one that just landed.
Side systemSide(const std::vector<Finger>& fingers, double t) {
    const Finger* biggest = nullptr;
    for (const Finger& finger : fingers) {
        if (finger.isDownAt(t) && (!biggest || finger.sizeAt(t) > biggest->sizeAt(t)))
            biggest = &finger;
    }
    return biggest && biggest->x >= 0.5 ? Side::right : Side::left;
}

Episode planEpisode(Random& random, double start, Side side, std::optional<Side> label,
                    bool doubleClick) {
    bool right = side == Side::right;
    int fingerCount = random.chance(0.2) ? 1 : random.chance(0.75) ? 2 : 3;
    bool flattens = fingerCount > 1 && random.chance(0.5);

    // Resting fingers lie on the other side of the split line (index finger
    // left of a right click, middle finger right of a left click), a third
    // further out to the right.
    Episode episode;
    std::vector<Finger>& fingers = episode.fingers;
    if (fingerCount >= 2) {
        Range rest = right ? Range{0.22, 0.40} : Range{0.60, 0.74};
        fingers.push_back(placeFinger(random, rest, {0.5, 0.75}, {0.4, 0.8}, 0.002));
    }
    if (fingerCount == 3)
        fingers.push_back(placeFinger(random, {0.8, 0.92}, {0.4, 0.6}, {0.3, 0.6}, 0.002));
    for (Finger& resting : fingers)
        resting.down = start + random.uniform(0, 0.1);

    // The presser lands shortly before its click, or well before and then
    // flattens; either way not before the episode starts.
    Finger presser = placeFinger(random, right ? Range{0.58, 0.76} : Range{0.24, 0.42}, {0.55, 0.8},
                                 {0.45, 0.9}, 0.01);
    double lead = flattens ? random.uniform(0.45, 1.2) : random.uniform(0.06, 0.28);
    if (flattens) {
        presser.rise = random.uniform(0.08, 0.12);
        presser.gain = random.uniform(1.3, 1.6);
    } else {
        presser.gain = random.uniform(1.1, 1.25);
    }
    double restingLead = fingerCount > 1 ? random.uniform(0.6, 1.8) : 0.0;
    double firstClick = start + std::max(lead, restingLead) + 0.05;
    presser.down = firstClick - lead;
    presser.presses.push_back(firstClick);
    if (doubleClick) presser.presses.push_back(firstClick + random.uniform(0.15, 0.3));
    presser.up = presser.presses.back() + random.uniform(0.1, 0.3);
    for (Finger& resting : fingers)
        resting.up = presser.up + random.uniform(0.05, 0.6);
    fingers.push_back(presser);

    // Stable, so the ids do not depend on the standard library.
    std::stable_sort(fingers.begin(), fingers.end(),
                     [](const Finger& a, const Finger& b) { return a.down < b.down; });
    for (size_t i = 0; i < fingers.size(); ++i)
        fingers[i].id = static_cast<int32_t>(i + 1);
    episode.begin = fingers.front().down;
    for (const Finger& finger : fingers)
        episode.end = std::max(episode.end, finger.up);
    for (double t : presser.presses) {
        episode.clicks.push_back(ClickRecord{t, systemSide(fingers, t), label, std::nullopt});
    }
    return episode;
}

Contact contactAt(Finger& finger, double t, Random& random) {
    TouchPhase phase = !finger.started  ? TouchPhase::makeTouch
                       : t >= finger.up ? TouchPhase::breakTouch
                                        : TouchPhase::touching;
    double age = t - finger.down;
    double jitter = 1 + 0.015 * random.noise();
    double spread = 1 + 0.5 * (finger.gain - 1) * finger.pressure(t);
    double x = finger.x + finger.driftX * age + 0.0004 * random.noise();
    double y = finger.y + finger.driftY * age + 0.0004 * random.noise();
    double share = finger.contactShare(t);

    Contact contact;
    contact.id = finger.id;
    contact.phase = phase;
    contact.x = static_cast<float>(x);
    contact.y = static_cast<float>(y);
    if (finger.started) {
        contact.vx = static_cast<float>((x - finger.lastX) / (t - finger.lastT));
        contact.vy = static_cast<float>((y - finger.lastY) / (t - finger.lastT));
    }
    contact.size = static_cast<float>(finger.sizeAt(t) * jitter);
    contact.majorAxis =
        static_cast<float>(finger.majorAxis * (0.6 + 0.4 * share) * spread * jitter);
    contact.minorAxis =
        static_cast<float>(finger.minorAxis * (0.6 + 0.4 * share) * spread * jitter);
    contact.angle = static_cast<float>(finger.angle + 0.02 * random.noise());

    finger.started = true;
    finger.ended = phase == TouchPhase::breakTouch;
    finger.lastT = t;
    finger.lastX = x;
    finger.lastY = y;
    return contact;
}

/// Frames of the sensor, from the first touch of an episode to the empty
/// frame after its last finger lifted, with each click line following the
/// frame after which the event tap got to it.
class FrameClock {
  public:
    FrameClock(Session& session, Random& random, double start)
        : session_(session), random_(random), lastFrame_(start) {}

    void play(Episode& episode) {
        double t = episode.begin + random_.uniform(0, kFramePeriod);
        frame_ += static_cast<int32_t>((t - lastFrame_) / kFramePeriod);
        std::vector<double> delivered;  // when the tap hands each click over
        for (const ClickRecord& click : episode.clicks)
            delivered.push_back(click.t + random_.uniform(0.002, 0.015));
        size_t nextClick = 0;
        auto emitDueClicks = [&](double now) {
            for (; nextClick < episode.clicks.size() && delivered[nextClick] <= now; ++nextClick) {
                session_.emplace_back(episode.clicks[nextClick]);
            }
        };

        for (bool touching = true; touching;) {
            TouchFrame frame{t, frame_, {}};
            touching = false;
            for (Finger& finger : episode.fingers) {
                if (finger.ended || t < finger.down) {
                    touching |= !finger.ended;
                    continue;
                }
                frame.contacts.push_back(contactAt(finger, t, random_));
                touching |= !finger.ended;
            }
            session_.emplace_back(std::move(frame));
            emitDueClicks(t);
            advance(t);
        }
        session_.emplace_back(TouchFrame{t, frame_, {}});
        emitDueClicks(std::numeric_limits<double>::infinity());
        lastFrame_ = t;
        advance(t);
    }

  private:
    void advance(double& t) {
        bool dropped = random_.chance(0.01);
        t += kFramePeriod * (dropped ? 2 : 1) + random_.uniform(-0.0015, 0.0015);
        frame_ += dropped ? 2 : 1;
    }

    Session& session_;
    Random& random_;
    int32_t frame_ = 1;
    double lastFrame_;
};

std::optional<Side> sessionLabel(LabelMode mode, Side firstSide) {
    switch (mode) {
        case LabelMode::left:
            return Side::left;
        case LabelMode::right:
            return Side::right;
        case LabelMode::mixed:
            return firstSide;  // the first prompt names the file
        case LabelMode::none:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Session synthesizeSession(const SynthOptions& options) {
    Random random(options.seed);
    Session session;
    auto sideFor = [&] {
        switch (options.label) {
            case LabelMode::left:
                return Side::left;
            case LabelMode::right:
                return Side::right;
            default:
                return random.chance(0.5) ? Side::right : Side::left;
        }
    };

    Side side = sideFor();
    session.emplace_back(RecordingMeta{options.created, options.familyID, SurfaceSize::magicMouse(),
                                       Recording::note(sessionLabel(options.label, side))});
    FrameClock clock(session, random, options.startTime);
    double start = options.startTime;
    for (int left = options.clicks; left > 0;) {
        bool doubleClick = left >= 2 && random.chance(0.12);
        std::optional<Side> label =
            options.label == LabelMode::none ? std::nullopt : std::optional(side);
        Episode episode = planEpisode(random, start, side, label, doubleClick);
        clock.play(episode);
        left -= static_cast<int>(episode.clicks.size());
        start = episode.end + random.uniform(0.4, 1.5);
        side = sideFor();
    }
    return session;
}

std::string sessionText(const Session& session) {
    std::string text;
    for (const RecordLine& line : session)
        text += Recording::encodeLine(line);
    return text;
}

void writeSession(const Session& session, const std::filesystem::path& path) {
    // Written aside and renamed, so a failure (a full disk) leaves any
    // earlier file whole instead of a torn session that reads as a shorter one.
    if (int error = writeFileAtomically(path, sessionText(session), 0644)) {
        throw std::filesystem::filesystem_error("cannot write session", path,
                                                std::error_code(error, std::generic_category()));
    }
}

}  // namespace clickvane::synth
