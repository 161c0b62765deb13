#include "touch_engine/contact_tracker.hpp"

#include <algorithm>
#include <cmath>

namespace clickvane {

namespace {

ContactTracker::Sample sampleOf(const Contact& c, double t) {
    return {t, c.x, c.y, c.size, c.majorAxis * c.minorAxis, c.majorAxis, c.minorAxis};
}

// Differences are taken in 32-bit, as the positions are, then scaled in 64-bit.
double squaredDistance(float x0, float y0, float x1, float y1, const SurfaceSize& surface) {
    double dx = static_cast<double>(x0 - x1) * surface.width;
    double dy = static_cast<double>(y0 - y1) * surface.height;
    return dx * dx + dy * dy;
}

}  // namespace

// The samples are in time order: both walk back from the newest and stop at the window's start.

double ContactTracker::Track::rise(float Sample::*field, double window, double t) const {
    bool any = false;
    float last = 0;
    float smallest = 0;
    for (auto s = samples.rbegin(); s != samples.rend() && s->t >= t - window; ++s) {
        if (s->t > t) continue;
        const float v = (*s).*field;
        if (!any) last = v;
        smallest = any ? std::min(smallest, v) : v;
        any = true;
    }
    return any ? static_cast<double>(last - smallest) : 0.0;
}

double ContactTracker::Track::travel(double since, const SurfaceSize& surface) const {
    // One root for the farthest: the root is monotonic, so this is the largest of the distances.
    double farthest = 0;
    for (auto s = samples.rbegin(); s != samples.rend() && s->t >= since; ++s)
        farthest = std::max(farthest, squaredDistance(latest.x, latest.y, s->x, s->y, surface));
    return std::sqrt(farthest);
}

double ContactTracker::Track::travelFromAnchor(const SurfaceSize& surface) const {
    return std::sqrt(squaredDistance(latest.x, latest.y, anchorX, anchorY, surface));
}

void ContactTracker::update(Track& track, const Contact& contact, double t) const {
    track.samples.push_back(sampleOf(contact, t));
    auto firstKept = std::find_if(track.samples.begin(), track.samples.end(),
                                  [&](const Sample& s) { return t - config.historyWindow <= s.t; });
    if (firstKept != track.samples.end()) track.samples.erase(track.samples.begin(), firstKept);

    track.latest = contact;
    track.lastSeen = t;

    if (t - track.firstSeen < config.restMinDuration) {
        track.isResting = false;
        return;
    }
    track.isResting = track.travel(t - config.restMinDuration, surface) <= config.restMaxTravel;
    if (track.isResting) {
        track.anchorX = contact.x;
        track.anchorY = contact.y;
    }
}

void ContactTracker::ingest(const TouchFrame& frame) {
    const double t = frame.timestamp;
    lastFrameTime_ = t;
    seen_.clear();

    for (const Contact& contact : frame.contacts) {
        seen_.push_back(contact.id);
        if (auto it = tracks_.find(contact.id); it != tracks_.end()) {
            update(it->second, contact, t);
        } else if (isDown(contact.phase)) {
            tracks_.emplace(contact.id, Track{contact.id,
                                              t,
                                              t,
                                              contact,
                                              {sampleOf(contact, t)},
                                              contact.x,
                                              contact.y,
                                              false});
        }
    }

    // Sorted once, so a frame with very many contacts costs n log n here
    // rather than a search of the frame for every track.
    std::sort(seen_.begin(), seen_.end());
    std::erase_if(tracks_, [&](const auto& entry) {
        const Track& track = entry.second;
        return !track.isDown() || !std::binary_search(seen_.begin(), seen_.end(), track.id);
    });
}

void ContactTracker::reset() {
    tracks_.clear();
    lastFrameTime_ = 0;
}

void ContactTracker::downTracks(double t, std::vector<const Track*>& out) const {
    out.clear();
    for (const auto& [id, track] : tracks_) {
        if (track.isDown() && t - track.lastSeen <= config.staleTimeout) out.push_back(&track);
    }
    // A stable insertion sort: std::stable_sort takes a temporary buffer from
    // the heap on every call, and there are only a handful of fingers.
    auto byX = [](const Track* a, const Track* b) { return a->latest.x < b->latest.x; };
    for (auto it = out.begin(); it != out.end(); ++it) {
        std::rotate(std::upper_bound(out.begin(), it, *it, byX), it, it + 1);
    }
}

std::vector<const ContactTracker::Track*> ContactTracker::downTracks(double t) const {
    std::vector<const Track*> out;
    downTracks(t, out);
    return out;
}

}  // namespace clickvane
