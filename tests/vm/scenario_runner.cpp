#include "scenario_runner.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include "app_process.hpp"
#include "check.hpp"
#include "platform/linux/glide.hpp"
#include "scenarios.hpp"
#include "touches.hpp"

namespace vmtest {
namespace {

// Quiet time that ends the collection of one expectation's events.
constexpr int settleMs = 250;
// Lets the driver's scroll acceleration and the double-click interval run out between scenarios.
constexpr int betweenScenariosMs = 600;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string modeName(Mode mode) {
    switch (mode) {
        case Mode::correct:
            return "correct";
        case Mode::scrollTweaks:
            return "scroll-tweaks";
        case Mode::scrollSpeed:
            return "scroll-speed";
        case Mode::listenOnly:
            return "listen-only";
        case Mode::glide:
            return "glide";
        case Mode::glideHalf:
            return "glide-half";
    }
    return {};
}

std::map<uint16_t, long> totals(const std::vector<Event>& events) {
    std::map<uint16_t, long> sums;
    for (const Event& e : events)
        sums[e.code] += e.value;
    return sums;
}

// The driver's notches count from where the finger landed and its high-resolution steps from the
// end of a dead zone, so a scaled scroll's notches cannot be the driver's times the factor: they
// follow the high-resolution units written instead. Those are exact: each report's steps (a
// multiple of 12) are scaled in double precision and rounded, which is exact for any whole factor.
void compareScaled(Check& check, const Expect& expect, double factor,
                   const std::vector<Event>& driver, const std::vector<Event>& got) {
    const auto in = totals(driver);
    auto out = totals(got);
    const auto compare = [&](uint16_t code, long expected) {
        if (out[code] == expected) return;
        check.fail(expect.what + ": expected " + codeName(EV_REL, code) + " total " +
                   std::to_string(expected) + ", got " + std::to_string(out[code]) + " (" +
                   describe(got) + ")");
    };
    for (const auto& [hiRes, notch] :
         {std::pair{REL_WHEEL_HI_RES, REL_WHEEL}, std::pair{REL_HWHEEL_HI_RES, REL_HWHEEL}}) {
        const auto driven = in.find(uint16_t(hiRes));
        compare(uint16_t(hiRes),
                driven == in.end() ? 0 : std::lround(static_cast<double>(driven->second) * factor));
        compare(uint16_t(notch), out[uint16_t(hiRes)] / 120);
    }
}

// The high-resolution wheel movement of one frame written to the virtual mouse.
struct WheelFrame {
    uint64_t time = 0;
    clickvane::WheelVector movement;
};

// `events`' high-resolution wheel steps, one per frame (a frame's events share their time), split
// at `at`: the frames up to it and the ones after.
std::pair<std::vector<WheelFrame>, std::vector<WheelFrame>> wheelFrames(
    const std::vector<Event>& events, uint64_t at) {
    std::pair<std::vector<WheelFrame>, std::vector<WheelFrame>> split;
    for (const Event& e : events) {
        if (e.code != REL_WHEEL_HI_RES && e.code != REL_HWHEEL_HI_RES) continue;
        auto& frames = e.time <= at ? split.first : split.second;
        if (frames.empty() || frames.back().time != e.time) frames.push_back({e.time, {}});
        (e.code == REL_WHEEL_HI_RES ? frames.back().movement.vertical
                                    : frames.back().movement.horizontal) += e.value;
    }
    return split;
}

double stepSize(const WheelFrame& frame) {
    return std::fmax(std::fabs(frame.movement.vertical), std::fabs(frame.movement.horizontal));
}

// The glide after the lift, the last of the reports `sent`: it lasts at least 200 ms, its steps
// never grow, and it travels `factor` times (±15 %) what the program's glide makes of the finger's
// speed. That speed is measured as the program measures it, from the steps written before the lift
// (the driver's, unchanged) at the times the mouse sent them: each report of the flick moves the
// finger beyond one step, so the last steps written are the last reports'. The written frames'
// own times would not do: a busy machine writes them in bursts.
void checkGlide(Check& check, const Expect& expect, double factor, const std::vector<Event>& got,
                const std::vector<uint64_t>& sent) {
    const uint64_t lift = sent.back();
    const auto [flick, glide] = wheelFrames(got, lift);
    clickvane::LiftVelocity meter;
    const size_t paired = std::min(flick.size(), sent.size() - 1);
    for (size_t i = paired; i > 0; --i)
        meter.add(sent[sent.size() - 1 - i], flick[flick.size() - i].movement);
    auto full = clickvane::Glide::afterLift(meter.at(lift), meter.frameInterval(lift));
    // The machine too busy to send the flick at its pace: nothing the program did.
    if (!full) return check.fail(expect.what + ": the flick as sent was too slow to glide");
    double expected = 0;
    while (const auto step = full->next())
        expected += std::round(factor * step->vertical);

    if (glide.empty()) return check.fail(expect.what + ": nothing after the lift");
    const double ms = double(glide.back().time - lift) / 1e6;
    if (ms < 200) check.fail(expect.what + ": only " + std::to_string(ms) + " ms after the lift");
    for (size_t i = 1; i < glide.size(); ++i) {
        if (stepSize(glide[i]) > stepSize(glide[i - 1])) {
            check.fail(expect.what + ": step " + std::to_string(i) + " grew to " +
                       std::to_string(stepSize(glide[i])) + " (" + describe(got) + ")");
            break;
        }
    }
    double travelled = 0;
    for (const WheelFrame& frame : glide)
        travelled += frame.movement.vertical;
    if (std::fabs(travelled - expected) > 0.15 * std::fabs(expected)) {
        check.fail(expect.what + ": travelled " + std::to_string(travelled) + ", expected " +
                   std::to_string(expected));
    }
}

// The glide that ran after the lift at `lift` stops within one step of the finger landing at
// `landing`.
void checkGlideStops(Check& check, const Expect& expect, const std::vector<Event>& got,
                     uint64_t lift, uint64_t landing) {
    const auto [before, afterLift] = wheelFrames(got, lift);
    const auto [gliding, afterLanding] = wheelFrames(got, landing);
    if (afterLift.size() == afterLanding.size())
        check.fail(expect.what + ": no glide before the finger landed");
    if (afterLanding.size() > 1) {
        check.fail(expect.what + ": " + std::to_string(afterLanding.size()) +
                   " steps after the finger landed");
    }
}

// What the bare driver sent for one expectation.
void checkDriver(Check& check, const Expect& expect, const std::vector<Event>& got) {
    if (expect.driver) {
        check.expect("driver, " + expect.what, *expect.driver, got);
    } else if (got.empty()) {
        check.fail("driver, " + expect.what + ": expected some events, got nothing");
    }
}

// What applications saw for one expectation, given what the driver sent.
// `sent` holds when each report since the previous expectation was written.
void checkProgram(Check& check, const Expect& expect, const std::vector<Event>& driver,
                  const std::vector<Event>& got, EvdevNode& output,
                  const std::vector<uint64_t>& sent) {
    std::visit(
        [&](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, Same>) {
                check.expect(expect.what, driver, got);
            } else if constexpr (std::is_same_v<T, Exactly>) {
                check.expect(expect.what, outcome.events, got);
            } else if constexpr (std::is_same_v<T, Nothing>) {
                check.expect(expect.what, {}, got);
            } else if constexpr (std::is_same_v<T, Passes>) {
                const long want = totals(driver)[REL_WHEEL_HI_RES];
                const long have = totals(got)[REL_WHEEL_HI_RES];
                if (have == 0 || (have > 0) != (want > 0)) {
                    check.fail(expect.what + ": expected some of " + describe(driver) + ", got " +
                               describe(got));
                }
            } else if constexpr (std::is_same_v<T, Scaled>) {
                compareScaled(check, expect, outcome.factor, driver, got);
            } else if constexpr (std::is_same_v<T, Glides>) {
                checkGlide(check, expect, outcome.factor, got, sent);
            } else {
                checkGlideStops(check, expect, got, sent.at(sent.size() - 2), sent.back());
            }
        },
        expect.app);
    if (!expect.heldAfter.empty()) {
        const std::vector<int> held = output.heldButtons();
        if (held != expect.heldAfter) {
            check.fail(expect.what + ": expected button " +
                       std::to_string(expect.heldAfter.front()) + " held, got " +
                       std::to_string(held.size()) + " held");
        }
    }
}

// Whether events are sure to come for an expectation: from the driver unless it must stay
// silent, from the program when the driver sent some or the program must send its own.
bool eventsDue(const Expect& expect, bool bare, const std::vector<Event>* driver) {
    if (bare) return !expect.driver || !expect.driver->empty();
    if (std::holds_alternative<Nothing>(expect.app)) return false;
    if (const auto* exactly = std::get_if<Exactly>(&expect.app)) return !exactly->events.empty();
    return driver != nullptr && !driver->empty();
}

// Plays one scenario, reading what comes out of `output`. A bare run records what the driver
// sent into `driverEvents`; a program run compares against it.
void play(const Scenario& scenario, FakeMouse& mouse, EvdevNode& output, Check& check, bool bare,
          std::vector<std::vector<Event>>& driverEvents) {
    output.drain(50);
    size_t expectation = 0;
    std::vector<uint64_t> sent;
    for (const Step& step : scenario.steps) {
        if (const auto* report = std::get_if<MouseReport>(&step)) {
            sent.push_back(mouse.send(*report));
        } else if (const auto* pause = std::get_if<Pause>(&step)) {
            sleepMs(pause->ms);
        } else {
            const Expect& expect = std::get<Expect>(step);
            const std::vector<Event>* driver =
                expectation < driverEvents.size() ? &driverEvents[expectation] : nullptr;
            const int firstMs = eventsDue(expect, bare, driver) ? eventsDueMs : 0;
            const std::vector<Event> got = watched(output.drain(settleMs, firstMs), expect.watch);
            if (bare) {
                driverEvents.push_back(got);
                checkDriver(check, expect, got);
            } else if (expectation < driverEvents.size()) {
                checkProgram(check, expect, driverEvents[expectation], got, output, sent);
            }
            ++expectation;
            sent.clear();
        }
    }
    sleepMs(betweenScenariosMs);
}

const Scenario& scenarioNumbered(const std::string& number) {
    for (const Scenario& s : scenarios()) {
        if (s.number == number) return s;
    }
    throw std::logic_error("no scenario " + number);
}

// Starts the program and opens its virtual mouse; none (with the failure recorded) if either fails.
std::unique_ptr<EvdevNode> startProgram(AppProcess& app, const Program& program, Kind kind,
                                        Check& check) {
    if (!app.waitFor("vm-app: ready", 10000)) {
        check.fail("the program did not start");
        return nullptr;
    }
    const auto node = findNode(program.output(kind), 5000);
    if (!node) {
        check.fail("the program made no virtual mouse");
        return nullptr;
    }
    return std::make_unique<EvdevNode>(*node);
}

// Unplugged while grabbed, the mouse takes its virtual mouse with it and leaves the tap running
// for the others, without hanging anything; plugged back, it is found again after the hot-plug
// quiet time and clicks are corrected again.
bool unplugAndReplug(Kind kind, const Program& program, FakeMouse& mouse,
                     std::vector<std::vector<Event>>& driver1) {
    Check check("7", kindName(kind));
    AppProcess app(program.arguments("correct", kind));
    if (auto output = startProgram(app, program, kind, check)) {
        mouse.unplug();
        for (int i = 0; i < 150 && !output->gone(); ++i)
            sleepMs(20);
        check.expect("the virtual mouse goes with the unplugged mouse", output->gone());
        check.expect("the tap keeps running when the mouse is unplugged",
                     !app.waitFor("vm-app: tap stopped", 500).has_value());
        mouse.plug();
        // The tap never stopped: the returning mouse is taken on by the tap's hot-plug watch
        // and, after the quiet time, by the device manager.
        check.expect("the mouse is found again once it is back",
                     app.waitFor("vm-app: devices 1", 5000).has_value());
        const auto node = findNode(program.output(kind), 3000);
        // Its grab is asked for once the virtual mouse exists; the reader takes it at once.
        sleepMs(300);
        if (check.expect("a virtual mouse after the mouse came back", node.has_value())) {
            EvdevNode again(*node);
            play(scenarioNumbered("1"), mouse, again, check, false, driver1);
        }
        check.expect("the program is still running", app.alive());
    }
    return check.report();
}

// Killed while a rewritten right button is held, the program leaves the mouse free, its virtual
// mouse gone and no button held.
bool killWhileHeld(Kind kind, const Program& program, FakeMouse& mouse,
                   const std::string& mouseNode) {
    Check check("8", kindName(kind));
    AppProcess app(program.arguments("correct", kind));
    auto output = startProgram(app, program, kind, check);
    if (!output) return check.report();

    const Scenario& s = scenarioNumbered("1");
    for (const Step& step : s.steps) {
        if (const auto* report = std::get_if<MouseReport>(&step)) {
            mouse.send(*report);
            if (report->left) break;  // the press: hold it
        } else if (const auto* pause = std::get_if<Pause>(&step)) {
            sleepMs(pause->ms);
        }
    }
    check.expect("the held press", {key(BTN_RIGHT, 1)},
                 watched(output->drain(settleMs, eventsDueMs), Watch::buttons));
    app.signalAndWait(SIGKILL);

    for (int i = 0; i < 50 && !output->gone(); ++i)
        sleepMs(20);
    check.expect("the virtual mouse disappears", output->gone());
    const std::vector<std::string> holding = nodesHoldingButtons(mouseNode);
    check.expect("no input device is left with a button held" +
                     (holding.empty() ? std::string() : " (held on " + holding.front() + ")"),
                 holding.empty());

    EvdevNode fresh(mouseNode);
    mouse.send(moved(press({finger(0, -600, 200), finger(1, 600, 200)}, true), 4, 0));
    check.expect("a fresh reader of the mouse sees its events", {rel(REL_X, 4)},
                 watched(fresh.drain(settleMs, eventsDueMs), Watch::motion));
    mouse.send(press(
        {finger(0, -600, 200, Touch::State::lifted), finger(1, 600, 200, Touch::State::lifted)},
        false));
    fresh.drain(settleMs);
    return check.report();
}

}  // namespace

bool runScenarios(Kind kind, const Program& program) {
    const auto& all = scenarios();
    std::vector<Check> checks;
    for (const Scenario& s : all)
        checks.emplace_back(s.number, kindName(kind));
    std::vector<std::vector<std::vector<Event>>> driverEvents(all.size());

    FakeMouse mouse(kind, "aa:bb:cc:00:00:0" + kindName(kind), 57);
    const auto mouseNode = findNode(nodeId(kind));
    if (!mouseNode) throw std::runtime_error("the fake mouse has no input node");
    {
        EvdevNode driver(*mouseNode);
        for (size_t i = 0; i < all.size(); ++i)
            play(all[i], mouse, driver, checks[i], true, driverEvents[i]);
    }

    for (Mode mode : {Mode::correct, Mode::scrollTweaks, Mode::scrollSpeed, Mode::glide,
                      Mode::glideHalf, Mode::listenOnly}) {
        AppProcess app(program.arguments(modeName(mode), kind));
        const bool ready = app.waitFor("vm-app: ready", 10000).has_value();
        const auto outputNode =
            mode == Mode::listenOnly ? mouseNode : findNode(program.output(kind), 5000);
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].mode != mode) continue;
            if (!ready || !outputNode) {
                checks[i].fail(std::string("the program did not start in mode ") + modeName(mode) +
                               (ready ? " (no virtual mouse)" : ""));
                continue;
            }
            EvdevNode output(*outputNode);
            play(all[i], mouse, output, checks[i], false, driverEvents[i]);
            if (mode == Mode::listenOnly) {
                checks[i].expect("a listen-only tap leaves the mouse free to grab", output.grab());
            }
        }
    }

    bool ok = true;
    for (const Check& c : checks)
        ok = c.report() && ok;
    ok = unplugAndReplug(kind, program, mouse, driverEvents[0]) && ok;
    ok = killWhileHeld(kind, program, mouse, *mouseNode) && ok;
    return ok;
}

}  // namespace vmtest
