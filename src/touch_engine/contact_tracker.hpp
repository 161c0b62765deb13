#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "touch_engine/touch_frame.hpp"

namespace clickvane {

/// Turns the frames of one device into per-finger histories. It has no clock:
/// every time comes from the frames and the callers.
class ContactTracker {
  public:
    struct Config {
        double restMinDuration = 0.25;  // s down, and still over this last span, before resting
        double restMaxTravel = 1.5;     // mm moved over that span that still counts as resting
        double historyWindow = 1.0;     // s of samples kept, relative to the newest frame
        double staleTimeout = 5.0;      // s after which a silent track is no longer reported

        bool operator==(const Config&) const = default;
    };

    struct Sample {
        double t = 0;
        float x = 0;
        float y = 0;
        float size = 0;
        float area = 0;
        float majorAxis = 0;
        float minorAxis = 0;

        bool operator==(const Sample&) const = default;
    };

    struct Track {
        Track(const Contact& contact, double t);

        int32_t id = 0;
        double firstSeen = 0;
        double lastSeen = 0;
        Contact latest;
        float anchorX = 0;  // where the finger last rested (at first, where it landed)
        float anchorY = 0;
        bool isResting = false;

        /// The samples of the history window, oldest first; never empty.
        std::span<const Sample> samples() const { return std::span(history_).subspan(firstKept_); }

        bool isDown() const { return clickvane::isDown(latest.phase); }
        double duration(double t) const { return t - firstSeen; }
        /// Last minus smallest value of `field` over samples in [t - window, t];
        /// 0 when none lies there. Computed in 32-bit, as the model was fitted.
        double rise(float Sample::*field, double window, double t) const;
        /// `rise` of the size; without a walk over the window when `t` is at or after the newest
        /// sample, so a press costs the same however fast the frames came.
        double sizeIncrease(double window, double t) const;
        /// Largest distance in mm from the latest position to any sample since `since`.
        double travel(double since, const SurfaceSize& surface) const;
        double travelFromAnchor(const SurfaceSize& surface) const;

      private:
        friend class ContactTracker;

        /// The squared distance in mm² of the farthest sample since `since` from the latest
        /// position; once one lies beyond `limit` (mm²), that one's.
        double farthestSquared(double since, const SurfaceSize& surface, double limit) const;

        /// Adds the newest sample; samples before `cutoff` leave the window.
        void append(const Sample& sample, double cutoff);

        /// A sample whose size no later sample reaches down to; see `lows_`.
        struct Low {
            double t = 0;
            float size = 0;
        };

        // Samples before `firstKept_` have left the window. They are dropped in bulk once they
        // are as many as the kept ones, so a frame moves no samples on average.
        std::vector<Sample> history_;
        size_t firstKept_ = 0;
        // From this sample on the history's times never go back.
        size_t inOrderFrom_ = 0;
        // The kept samples of the in-order run that no later one is as small as, oldest first:
        // their times and sizes both rise, and the smallest size since any time is the first
        // one at or after it. Dropped in bulk like the history, from `firstLow_`.
        std::vector<Low> lows_;
        size_t firstLow_ = 0;
        // While resting: a bound in mm on the distance of every sample of the resting span from
        // the latest position; none when not known.
        std::optional<double> restReach_;
    };

    ContactTracker() : ContactTracker(Config{}) {}
    explicit ContactTracker(Config config, SurfaceSize surface = SurfaceSize::magicMouse())
        : config(config), surface(surface) {}

    /// Both take effect with the next call that uses them.
    Config config;
    SurfaceSize surface;

    void ingest(const TouchFrame& frame);
    void reset();

    /// Tracks down and seen within `staleTimeout` of `t`, sorted by x (stable).
    /// The pointers stay valid until the next `ingest` or `reset`; the second
    /// form reuses the caller's buffer so per-frame callers need not allocate.
    std::vector<const Track*> downTracks(double t) const;
    void downTracks(double t, std::vector<const Track*>& out) const;

    const std::unordered_map<int32_t, Track>& tracks() const { return tracks_; }
    double lastFrameTime() const { return lastFrameTime_; }

  private:
    void update(Track& track, const Contact& contact, double t) const;
    bool staysResting(Track& track, float lastX, float lastY, double t) const;
    /// Forgets every track's resting bound when what it was measured against has changed.
    void checkRestBounds(double t);

    std::unordered_map<int32_t, Track> tracks_;
    double lastFrameTime_ = 0;
    std::vector<int32_t> seen_;  // reused by every ingest
    // What the tracks' resting bounds were measured with.
    SurfaceSize boundSurface_;
    double boundRestSpan_ = 0;
};

}  // namespace clickvane
