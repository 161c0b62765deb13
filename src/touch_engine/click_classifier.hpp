#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "touch_engine/click_model.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/touch_frame.hpp"

namespace clickvane {

/// Finds, at the instant of a button press, the finger that pressed and so the
/// side the click belongs to.
class ClickClassifier {
  public:
    struct Config {
        float splitX = 0.5f;         // contacts left of it are "left"
        float deadZoneLeft = 0.04f;  // undecided band left of the split line
        float deadZoneRight = 0.04f;
        double pressWindow = 0.2;  // s before the click over which growth is measured
        double growthWeight = 0.0;
        double recentTouchWindow = 0.3;  // s; a touch this recent earns the bonus
        double recencyBonus = 0.5;
        double restingPenalty = 0.0;
        double minMargin = 0.1;  // best score must beat the second by this much
        std::optional<ClickModel> model;
        bool useModel = true;
        double modelThreshold = 0.85;  // probability the model needs to decide a side

        bool operator==(const Config&) const = default;
    };

    struct ContactScore {
        int32_t id = 0;
        float x = 0;
        float y = 0;
        bool resting = false;
        double downFor = 0;
        double growth = 0;
        double score = 0;

        bool operator==(const ContactScore&) const = default;
    };

    struct Decision {
        std::optional<Side> side;  // absent: undecided, the caller falls back
        std::optional<int32_t> presser;
        std::string reason;
        std::vector<ContactScore> scores;  // best first
        std::optional<double> probabilityRight;

        /// One decision-log line for the side the system reported and the side applied.
        std::string logLine(Side system, Side applied) const;
        /// The same line appended to `out`, whose storage the caller may reuse from line to line.
        void appendLogLine(std::string& out, Side system, Side applied) const;

        bool operator==(const Decision&) const = default;
    };

    ClickClassifier() : ClickClassifier(Config{}) {}
    explicit ClickClassifier(Config config) : config(std::move(config)) {}

    Config config;

    /// The rules, then the learned model for clicks the rules leave undecided.
    Decision classify(const ContactTracker& tracker, double t) const;
    /// The same into `out`, whose storage is reused from press to press.
    void classify(const ContactTracker& tracker, double t, Decision& out) const;
    Decision classifyByRules(const ContactTracker& tracker, double t) const;
    std::optional<Side> side(float x) const;

  private:
    void applyRules(const ContactTracker& tracker, double t, Decision& out) const;
};

namespace DoubleClickRule {

/// The side a press that continues a multi-click sequence must keep, if any.
std::optional<Side> continuedSide(std::optional<Side> previous, bool previousWasRewritten,
                                  int64_t clickCount, std::optional<Side> proposed, Side system);

}  // namespace DoubleClickRule

}  // namespace clickvane
