#include "touch_engine/contact_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

/// Forgets the elements before `first` once they are as many as the ones after it, so that on
/// average nothing moves; returns how many were forgotten.
template <typename T>
size_t dropForgotten(std::vector<T>& items, size_t& first) {
    if (first < items.size() - first) return 0;
    const size_t dropped = first;
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(dropped));
    first = 0;
    return dropped;
}

}  // namespace

// The samples are in time order: both walk back from the newest and stop at the window's start.

double ContactTracker::Track::rise(float Sample::*field, double window, double t) const {
    bool any = false;
    float last = 0;
    float smallest = 0;
    const std::span<const Sample> kept = samples();
    for (auto s = kept.rbegin(); s != kept.rend() && s->t >= t - window; ++s) {
        if (s->t > t) continue;
        const float v = (*s).*field;
        if (!any) last = v;
        smallest = any ? std::min(smallest, v) : v;
        any = true;
    }
    return any ? static_cast<double>(last - smallest) : 0.0;
}

double ContactTracker::Track::sizeIncrease(double window, double t) const {
    // The lows answer for a window that ends at or after the newest sample, over a history whose
    // times never go back; any other window takes the walk.
    if (t < history_.back().t || inOrderFrom_ > firstKept_) return rise(&Sample::size, window, t);
    const double from = t - window;
    if (history_.back().t < from) return 0.0;
    const auto low =
        std::lower_bound(lows_.begin() + static_cast<std::ptrdiff_t>(firstLow_), lows_.end(), from,
                         [](const Low& l, double since) { return l.t < since; });
    return static_cast<double>(history_.back().size - low->size);
}

double ContactTracker::Track::farthestSquared(double since, const SurfaceSize& surface,
                                              double limit) const {
    double farthest = 0;
    const std::span<const Sample> kept = samples();
    for (auto s = kept.rbegin(); s != kept.rend() && s->t >= since; ++s) {
        farthest = std::max(farthest, squaredDistance(latest.x, latest.y, s->x, s->y, surface));
        if (farthest > limit) break;
    }
    return farthest;
}

double ContactTracker::Track::travel(double since, const SurfaceSize& surface) const {
    // One root for the farthest: the root is monotonic, so this is the largest of the distances.
    return std::sqrt(farthestSquared(since, surface, std::numeric_limits<double>::infinity()));
}

double ContactTracker::Track::travelFromAnchor(const SurfaceSize& surface) const {
    return std::sqrt(squaredDistance(latest.x, latest.y, anchorX, anchorY, surface));
}

ContactTracker::Track::Track(const Contact& contact, double t)
    : id(contact.id),
      firstSeen(t),
      lastSeen(t),
      latest(contact),
      anchorX(contact.x),
      anchorY(contact.y),
      history_{sampleOf(contact, t)},
      lows_{{t, contact.size}} {}

void ContactTracker::Track::append(const Sample& sample, double cutoff) {
    if (sample.t < history_.back().t) {
        // Time went back: a new run of lows starts here.
        inOrderFrom_ = history_.size();
        lows_.clear();
        firstLow_ = 0;
    }
    history_.push_back(sample);
    while (lows_.size() > firstLow_ && lows_.back().size >= sample.size)
        lows_.pop_back();
    lows_.push_back({sample.t, sample.size});

    const auto firstKept =
        std::find_if(history_.begin() + static_cast<std::ptrdiff_t>(firstKept_), history_.end(),
                     [&](const Sample& s) { return cutoff <= s.t; });
    if (firstKept != history_.end()) firstKept_ = static_cast<size_t>(firstKept - history_.begin());
    while (firstLow_ + 1 < lows_.size() && lows_[firstLow_].t < cutoff)
        ++firstLow_;
    inOrderFrom_ -= std::min(inOrderFrom_, dropForgotten(history_, firstKept_));
    dropForgotten(lows_, firstLow_);
}

void ContactTracker::update(Track& track, const Contact& contact, double t) const {
    track.append(sampleOf(contact, t), t - config.historyWindow);

    const float lastX = track.latest.x;
    const float lastY = track.latest.y;
    track.latest = contact;
    track.lastSeen = t;

    if (t - track.firstSeen < config.restMinDuration) {
        track.isResting = false;
        return;
    }
    track.isResting = staysResting(track, lastX, lastY, t);
    if (track.isResting) {
        track.anchorX = contact.x;
        track.anchorY = contact.y;
    }
}

// Every sample of the resting span lay within the bound of the last position, so within the
// bound plus the step since of the latest one: a finger at rest keeps its answer without
// measuring every sample again, until its small moves add up to the limit. The margin covers
// the rounding of the distances, far below a micrometre.
bool ContactTracker::staysResting(Track& track, float lastX, float lastY, double t) const {
    constexpr double margin = 1 + 1e-6;
    if (track.restReach_) {
        const double step =
            std::sqrt(squaredDistance(track.latest.x, track.latest.y, lastX, lastY, surface));
        const double reach = (*track.restReach_ + step) * margin;
        if (reach <= config.restMaxTravel) {
            track.restReach_ = reach;
            return true;
        }
    }
    const double limit = config.restMaxTravel * config.restMaxTravel * margin;
    const double farthest =
        std::sqrt(track.farthestSquared(t - config.restMinDuration, surface, limit));
    const bool resting = farthest <= config.restMaxTravel;
    track.restReach_ = resting ? std::optional(farthest * margin) : std::nullopt;
    return resting;
}

void ContactTracker::checkRestBounds(double t) {
    // The bound holds while the resting span only moves on, over the same surface.
    if (t >= lastFrameTime_ && surface == boundSurface_ && config.restMinDuration == boundRestSpan_)
        return;
    for (auto& [id, track] : tracks_)
        track.restReach_.reset();
    boundSurface_ = surface;
    boundRestSpan_ = config.restMinDuration;
}

void ContactTracker::ingest(const TouchFrame& frame) {
    const double t = frame.timestamp;
    checkRestBounds(t);
    lastFrameTime_ = t;
    seen_.clear();

    for (const Contact& contact : frame.contacts) {
        seen_.push_back(contact.id);
        if (auto it = tracks_.find(contact.id); it != tracks_.end()) {
            update(it->second, contact, t);
        } else if (isDown(contact.phase)) {
            tracks_.emplace(contact.id, Track(contact, t));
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
