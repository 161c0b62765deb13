#include "scenarios.hpp"

#include "touches.hpp"

namespace vmtest {
namespace {

using S = Touch::State;

// Where fingers lie: the driver's left and right zones, and its middle zone.
constexpr int leftX = -600;
constexpr int rightX = 600;
constexpr int middleX = 0;
constexpr int y = 200;

Touch restingIndex(S state = S::touching) {
    return finger(0, leftX, y, state);
}
Touch middleFinger(S state = S::touching) {
    return finger(1, rightX, y, state);
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An index finger rests on the left; the middle finger lands on the right and presses 0.12 s
// later. With two firm fingers the driver keeps the mouse's guess (left).
std::vector<Step> restThenMiddleLands() {
    return {
        press({restingIndex(S::starts)}, false),
        Pause{300},
        press({restingIndex()}, false),
        Pause{300},
        press({restingIndex()}, false),
        press({restingIndex(), middleFinger(S::starts)}, false),
        Pause{60},
        press({restingIndex(), middleFinger()}, false),
        Pause{60},
    };
}

std::vector<Step> liftBoth() {
    return {press({restingIndex(S::lifted), middleFinger(S::lifted)}, false)};
}

Expect rewrittenRight(const std::string& what, bool down) {
    return Expect{what, Watch::buttons, {{key(BTN_LEFT, down)}}, Exactly{{key(BTN_RIGHT, down)}}};
}

Expect unchanged(const std::string& what, Watch watch,
                 std::optional<std::vector<Event>> driver = {}) {
    return Expect{what, watch, std::move(driver), Same{}};
}

// A finger sliding towards the front of the mouse in `frames` steps of `step` units.
std::vector<Step> slide(int id, int x, int fromY, int step, int frames, bool held = false,
                        std::vector<Touch> others = {}) {
    std::vector<Step> steps;
    for (int i = 1; i <= frames; ++i) {
        std::vector<Touch> touches = others;
        touches.push_back(finger(id, x, fromY - step * i));
        steps.push_back(press(touches, held));
    }
    return steps;
}

// One finger lands on the right and slides 15 mm towards the front.
std::vector<Step> cleanScroll(Expect expect) {
    return join({{press({middleFinger(S::starts)}, false)},
                 slide(1, rightX, y, 100, 6),
                 {std::move(expect), press({finger(1, rightX, y - 600, S::lifted)}, false)}});
}

// One finger lands on the right and slides slowly towards the front: 9 units a report, less than
// one high-resolution step (22 units), so most of the driver's notches come without one.
std::vector<Step> slowScroll(Expect expect) {
    std::vector<Step> steps{press({middleFinger(S::starts)}, false)};
    for (Step& step : slide(1, rightX, y, 9, 80)) {
        steps.push_back(std::move(step));
        steps.push_back(Pause{20});
    }
    steps.push_back(std::move(expect));
    steps.push_back(press({finger(1, rightX, y - 720, S::lifted)}, false));
    return steps;
}

// One finger lands on the right and, a moment later, flicks forwards, 60 units every 10 ms for
// 120 ms, and lifts while still moving.
std::vector<Step> flick() {
    std::vector<Step> steps{press({middleFinger(S::starts)}, false), Pause{300}};
    for (Step& step : slide(1, rightX, y, 60, 12)) {
        steps.push_back(std::move(step));
        steps.push_back(Pause{10});
    }
    steps.push_back(press({finger(1, rightX, y - 720, S::lifted)}, false));
    return steps;
}

std::vector<Scenario> build() {
    std::vector<Scenario> all;

    all.push_back({"1", Mode::correct,
                   join({restThenMiddleLands(),
                         {press({restingIndex(), middleFinger()}, true),
                          rewrittenRight("the middle finger's press", true),
                          press({restingIndex(), middleFinger()}, false),
                          rewrittenRight("its release", false)},
                         liftBoth()})});

    all.push_back(
        {"2",
         Mode::correct,
         {press({middleFinger(S::starts)}, false), Pause{100}, press({middleFinger()}, true),
          unchanged("a press on the right", Watch::buttons, {{key(BTN_RIGHT, 1)}}),
          press({middleFinger()}, false),
          unchanged("its release", Watch::buttons, {{key(BTN_RIGHT, 0)}}),
          press({middleFinger(S::lifted)}, false)}});

    all.push_back(
        {"3", Mode::correct,
         join({restThenMiddleLands(),
               {press({restingIndex(), middleFinger()}, true), rewrittenRight("the press", true),
                moved(press({restingIndex(), middleFinger()}, true), 5, 3),
                moved(press({restingIndex(), middleFinger()}, true), -2, 4),
                Expect{"motion while held",
                       Watch::buttonsAndMotion,
                       {{rel(REL_X, 5), rel(REL_Y, 3), rel(REL_X, -2), rel(REL_Y, 4)}},
                       Same{},
                       {BTN_RIGHT}},
                press({restingIndex(), middleFinger()}, false),
                rewrittenRight("the release", false)},
               liftBoth(),
               {Pause{600}, press({restingIndex(S::starts)}, false), Pause{100},
                press({restingIndex()}, true),
                unchanged("the next plain press", Watch::buttons, {{key(BTN_LEFT, 1)}}),
                press({restingIndex()}, false),
                unchanged("its release", Watch::buttons, {{key(BTN_LEFT, 0)}}),
                press({restingIndex(S::lifted)}, false)}})});

    all.push_back(
        {"4", Mode::correct,
         join({restThenMiddleLands(),
               {press({restingIndex(), middleFinger()}, true),
                press({restingIndex(), middleFinger()}, false), Pause{80},
                press({restingIndex(), middleFinger()}, true),
                press({restingIndex(), middleFinger()}, false),
                Expect{"a double click",
                       Watch::buttons,
                       {{key(BTN_LEFT, 1), key(BTN_LEFT, 0), key(BTN_LEFT, 1), key(BTN_LEFT, 0)}},
                       Exactly{{key(BTN_RIGHT, 1), key(BTN_RIGHT, 0), key(BTN_RIGHT, 1),
                                key(BTN_RIGHT, 0)}}}},
               liftBoth()})});

    // Scroll tweaks: a scroll starts only once some finger moved 5 mm; none while a button is held.
    all.push_back(
        {"5", Mode::scrollTweaks,
         join({// A resting finger drifting by about 3 mm: the driver scrolls a little.
               {press({restingIndex(S::starts)}, false), Pause{600}},
               slide(0, leftX, y, 30, 6),
               {Expect{"a resting finger's drift", Watch::wheel, {}, Nothing{}}},
               // Another finger lands and scrolls for real beside it.
               {press({finger(0, leftX, y - 180), middleFinger(S::starts)}, false)},
               slide(1, rightX, y, 100, 6, false, {finger(0, leftX, y - 180)}),
               {Expect{"another finger's scroll", Watch::wheel, {}, Passes{}},
                press({finger(0, leftX, y - 180, S::lifted), finger(1, rightX, y - 600, S::lifted)},
                      false),
                Pause{600},
                // A slide with the button held.
                press({middleFinger(S::starts)}, false), press({middleFinger()}, true)},
               slide(1, rightX, y, 100, 6, true),
               {press({finger(1, rightX, y - 600)}, false),
                Expect{"a slide with the button held", Watch::wheel, {}, Nothing{}},
                press({finger(1, rightX, y - 600, S::lifted)}, false)}})});

    // A single finger pressing in the middle zone holds the driver's middle button; sliding on,
    // it scrolls 15 mm, past the resting-drift threshold, so only the held button drops it.
    all.push_back(
        {"5 middle", Mode::scrollTweaks,
         join({{press({finger(2, middleX, y, S::starts)}, false), Pause{100},
                press({finger(2, middleX, y)}, true)},
               slide(2, middleX, y, 100, 6, true),
               {press({finger(2, middleX, y - 600)}, false),
                Expect{"a slide with the middle button held", Watch::wheel, {}, Nothing{}},
                press({finger(2, middleX, y - 600, S::lifted)}, false)}})});

    all.push_back({"5 speed", Mode::scrollSpeed,
                   cleanScroll(Expect{"a clean scroll at speed 2", Watch::wheel, {}, Scaled{2}})});
    all.push_back(
        {"5 off", Mode::correct,
         cleanScroll(Expect{"a clean scroll, scroll handling off", Watch::wheel, {}, Same{}})});
    all.push_back({"5 slow speed", Mode::scrollSpeed,
                   slowScroll(Expect{"a slow scroll at speed 2", Watch::wheel, {}, Scaled{2}})});
    all.push_back(
        {"5 slow off", Mode::correct,
         slowScroll(Expect{"a slow scroll, scroll handling off", Watch::wheel, {}, Same{}})});

    all.push_back({"6",
                   Mode::correct,
                   {press({finger(2, middleX, y, S::starts)}, false), Pause{100},
                    press({finger(2, middleX, y)}, true), press({finger(2, middleX, y)}, false),
                    unchanged("the middle zone's press", Watch::buttons,
                              {{key(BTN_MIDDLE, 1), key(BTN_MIDDLE, 0)}}),
                    moved(press({finger(2, middleX, y)}, false), 7, -4),
                    moved(press({finger(2, middleX, y)}, false), -3, 2),
                    unchanged("pointer motion", Watch::motion,
                              {{rel(REL_X, 7), rel(REL_Y, -4), rel(REL_X, -3), rel(REL_Y, 2)}}),
                    press({finger(2, middleX, y, S::lifted)}, false)}});

    // Glide: the wheel runs on after a flick, until it runs out or a finger lands.
    all.push_back({"glide", Mode::glide,
                   join({flick(), {Expect{"a flick's glide", Watch::wheel, {}, Glides{1}}}})});
    all.push_back(
        {"glide stop", Mode::glide,
         join({flick(),
               {Pause{100}, press({finger(2, leftX, y, S::starts)}, false),
                Expect{"a finger landing 100 ms into the glide", Watch::wheel, {}, GlideStops{}},
                press({finger(2, leftX, y, S::lifted)}, false)}})});
    all.push_back(
        {"glide half", Mode::glideHalf,
         join({flick(), {Expect{"a glide at inertia 0.5", Watch::wheel, {}, Glides{0.5}}}})});

    all.push_back({"9", Mode::listenOnly,
                   join({restThenMiddleLands(),
                         {press({restingIndex(), middleFinger()}, true),
                          press({restingIndex(), middleFinger()}, false),
                          unchanged("a listen-only tap's click", Watch::buttons,
                                    {{key(BTN_LEFT, 1), key(BTN_LEFT, 0)}})},
                         liftBoth()})});
    return all;
}

bool inWatch(const Event& e, Watch watch) {
    const bool button = e.type == EV_KEY;
    const bool motion = e.type == EV_REL && (e.code == REL_X || e.code == REL_Y);
    const bool wheel = e.type == EV_REL && !motion;
    switch (watch) {
        case Watch::buttons:
            return button;
        case Watch::motion:
            return motion;
        case Watch::buttonsAndMotion:
            return button || motion;
        case Watch::wheel:
            return wheel;
    }
    return false;
}

}  // namespace

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = build();
    return all;
}

std::vector<Event> watched(const std::vector<Event>& events, Watch watch) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (inWatch(e, watch)) out.push_back(e);
    }
    return out;
}

}  // namespace vmtest
