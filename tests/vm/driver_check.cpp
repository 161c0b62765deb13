// The first check: the real driver binds the fake mouse and turns its reports into the events the
// device layer is written against. Everything else builds on this holding.

#include "driver_check.hpp"

#include "check.hpp"
#include "evdev_node.hpp"
#include "fake_mouse.hpp"
#include "touches.hpp"

namespace vmtest {

bool checkDriver(Kind kind) {
    Check check("driver", kindName(kind));
    FakeMouse mouse(kind, "aa:bb:cc:dd:ee:01");
    const std::vector<uint8_t> expectedSwitch = kind == Kind::magicMouse1
                                                    ? std::vector<uint8_t>{0xd7, 0x01}
                                                    : std::vector<uint8_t>{0xf1, 0x02, 0x01};
    check.expect(
        "multitouch switch request",
        expectedSwitch.size() == mouse.modeSwitch().size() &&
            std::equal(expectedSwitch.begin(), expectedSwitch.end(), mouse.modeSwitch().begin()));
    const auto node = findNode(nodeId(kind));
    if (!check.expect("an input node named \"" + evdevName(kind) + "\"", node.has_value()))
        return check.report();
    EvdevNode reader(*node);

    // One firm finger on the left: its position comes out, and a press there is left.
    mouse.send(press({finger(0, -600, 200, Touch::State::starts)}, false));
    check.expect(
        "finger lands",
        {abs(ABS_MT_TRACKING_ID, 0), abs(ABS_MT_POSITION_X, -600), abs(ABS_MT_POSITION_Y, 200)},
        only(reader.drain(150, eventsDueMs), EV_ABS,
             {ABS_MT_TRACKING_ID, ABS_MT_POSITION_X, ABS_MT_POSITION_Y}));
    mouse.send(press({finger(0, -600, 200)}, true));
    check.expect("one finger on the left presses", {key(BTN_LEFT, 1)},
                 only(reader.drain(150, eventsDueMs), EV_KEY));
    mouse.send(press({finger(0, -600, 200)}, false));
    check.expect("and releases", {key(BTN_LEFT, 0)}, only(reader.drain(150, eventsDueMs), EV_KEY));

    // A second firm finger on the right presses while the mouse guesses left: the guess wins.
    mouse.send(press({finger(0, -600, 200), finger(1, 600, 200, Touch::State::starts)}, false));
    mouse.send(press({finger(0, -600, 200), finger(1, 600, 200)}, true));
    mouse.send(press({finger(0, -600, 200), finger(1, 600, 200)}, false));
    check.expect("two fingers: the mouse's guess", {key(BTN_LEFT, 1), key(BTN_LEFT, 0)},
                 only(reader.drain(150, eventsDueMs), EV_KEY));

    // The right finger alone decides right, whatever the guess.
    mouse.send(press({finger(0, -600, 200, Touch::State::lifted), finger(1, 600, 200)}, false));
    mouse.send(press({finger(1, 600, 200)}, true));
    mouse.send(press({finger(1, 600, 200)}, false));
    check.expect("one finger on the right", {key(BTN_RIGHT, 1), key(BTN_RIGHT, 0)},
                 only(reader.drain(150, eventsDueMs), EV_KEY));
    return check.report();
}

}  // namespace vmtest
