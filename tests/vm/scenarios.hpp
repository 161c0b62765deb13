#pragma once

// The scenarios as data: what the fake mouse sends, and what must come out, first of the bare
// driver (which proves the script exercises what it claims) and then of the running program as
// applications see it.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "evdev_node.hpp"
#include "fake_mouse.hpp"

namespace vmtest {

/// How the program runs for a scenario.
enum class Mode {
    correct,       // default settings
    scrollTweaks,  // scroll handling on: drops scrolls while a button is held and resting drift
                   // (until some finger moved 5 mm)
    scrollSpeed,   // scroll handling on with only a speed of 2
    listenOnly,    // a tap that never changes anything
    glide,         // scroll handling on, inertia at its default (1)
    glideHalf,     // scroll handling on with inertia 0.5
};

/// Which events an expectation compares.
enum class Watch { buttons, motion, buttonsAndMotion, wheel };

/// What applications must see, given what the driver sent.
struct Same {};   // exactly the driver's events
struct Exactly {  // these events
    std::vector<Event> events;
};
struct Nothing {};  // none of the watched events
struct Passes {     // some of it, in the driver's direction (the driver's own output varies
};                  // with timing when two fingers move)
struct Scaled {     // the driver's high-resolution wheel totals times this factor, and notches
    double factor;  // that follow the high-resolution units written (one per 120)
};
struct Glides {     // after the last report (a lift), wheel steps that only shrink, for at least
    double factor;  // 200 ms, adding up to `factor` times the glide of the finger's speed
};
struct GlideStops {};  // the last report (a finger landing) stops the glide that ran since the
                       // report before it (a lift) within one step
using Outcome = std::variant<Same, Exactly, Nothing, Passes, Scaled, Glides, GlideStops>;

struct Expect {
    std::string what;
    Watch watch;
    std::optional<std::vector<Event>>
        driver;  // what the driver must send; none: anything but nothing
    Outcome app;
    std::vector<int> heldAfter = {};  // buttons applications must see held afterwards, when given
};

struct Pause {
    int ms;
};

using Step = std::variant<MouseReport, Pause, Expect>;

struct Scenario {
    std::string number;
    Mode mode;
    std::vector<Step> steps;
};

const std::vector<Scenario>& scenarios();

std::vector<Event> watched(const std::vector<Event>& events, Watch watch);

}  // namespace vmtest
