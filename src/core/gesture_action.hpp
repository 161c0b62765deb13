#pragma once

// What a recognised swipe does. Bindings are kept by the swipe's text
// ("3-finger swipe left"), so this module needs nothing from the recognizer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clickvane {

class GestureAction {
  public:
    /// In this order, which is also the order of the JSON case names.
    enum class Case : uint8_t {
        none,
        missionControl,
        appExpose,
        showDesktop,
        spaceLeft,
        spaceRight,
        back,
        forward,
        shortcut,
        open,
    };

    /// `none`.
    GestureAction() = default;
    /// One of the payload-free cases; throws std::invalid_argument for
    /// `shortcut` and `open`, which need their payload.
    explicit GestureAction(Case payloadFree);

    static GestureAction shortcut(uint16_t keyCode, uint64_t modifiers);
    /// `target` is an absolute path ("/…") or a URL.
    static GestureAction open(std::string target);

    Case actionCase() const { return case_; }
    /// Payload of `shortcut`; 0 for every other case.
    uint16_t keyCode() const { return keyCode_; }
    uint64_t modifiers() const { return modifiers_; }
    /// Payload of `open`; empty for every other case.
    const std::string& target() const { return target_; }

    std::string title() const;

    /// The eight payload-free cases, `none` … `forward`.
    static const std::vector<GestureAction>& presets();

    bool operator==(const GestureAction&) const = default;

  private:
    Case case_ = Case::none;
    uint16_t keyCode_ = 0;
    uint64_t modifiers_ = 0;
    std::string target_;
};

/// The name a case has in the JSON form ("missionControl").
std::string_view caseName(GestureAction::Case actionCase);
/// The case with exactly this name; none otherwise.
std::optional<GestureAction::Case> gestureActionCase(std::string_view name);

/// Swipe text → the action bound to it.
using GestureActionMap = std::map<std::string, GestureAction>;

/// The bindings of a new settings document: the four 2-finger swipes do
/// nothing, the 3-finger swipes switch spaces and show the overviews.
GestureActionMap defaultGestureActions();

}  // namespace clickvane
