#pragma once

// Small hand-made sessions for replay tests, where each press's finger is
// chosen so the classifier's rules propose a known side.

#include <optional>
#include <vector>

#include "frames.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane::testing {

struct Press {
    Press(double t, std::optional<Side> finger, Side system,
          std::optional<Side> label = std::nullopt)
        : t(t), finger(finger), system(system), label(label) {}

    double t;
    std::optional<Side>
        finger;  // where a fresh finger lands just before; none: only the resting one
    Side system;
    std::optional<Side> label;
};

/// Frames every 10 ms from 0 to just after the last press. A finger rests in
/// the middle all along (in the dead zone, and long down by the first press
/// at 0.4 s or later); each press with a `finger` adds a fresh one on that
/// side from 50 ms before to 50 ms after it, so the rules pick it. With
/// `restingFinger` false the resting finger is left out: presses with a finger
/// then have one contact down. Click lines follow all frames in the file.
inline Session pressSession(const std::vector<Press>& presses, bool restingFinger = true) {
    Session session;
    const double end = presses.empty() ? 0 : presses.back().t + 0.1;
    for (int i = 0; i / 100.0 <= end; ++i) {
        const double t = i / 100.0;
        std::vector<Contact> contacts;
        if (restingFinger) contacts.push_back(finger(1, 0.5f));
        for (size_t k = 0; k < presses.size(); ++k) {
            const Press& p = presses[k];
            if (p.finger && t >= p.t - 0.05 && t <= p.t + 0.05) {
                contacts.push_back(finger(10 + int32_t(k), *p.finger == Side::right ? 0.8f : 0.2f));
            }
        }
        session.emplace_back(frameAt(t, std::move(contacts)));
    }
    for (const Press& p : presses)
        session.emplace_back(ClickRecord{p.t, p.system, p.label, std::nullopt});
    return session;
}

}  // namespace clickvane::testing
