#include "latency.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "app_process.hpp"
#include "touches.hpp"

namespace vmtest {

bool measureLatency(Kind kind, const Program& program, const std::string& label, int presses) {
    FakeMouse mouse(kind, "aa:bb:cc:00:01:0" + kindName(kind));
    AppProcess app(program.arguments("correct", kind));
    if (!app.waitFor("vm-app: ready", 10000)) return false;
    const auto node = findNode(program.output(kind), 5000);
    if (!node) return false;
    EvdevNode output(*node);

    // Two fingers rest on the shell, so every press goes through the click decision.
    const std::vector<Touch> fingers = {finger(0, -600, 200), finger(1, 600, 200)};
    mouse.send(press(
        {finger(0, -600, 200, Touch::State::starts), finger(1, 600, 200, Touch::State::starts)},
        false));
    output.drain(200);

    std::vector<double> micros;
    for (int i = 0; i < presses; ++i) {
        const uint64_t sent = mouse.send(press(fingers, true));
        const auto down =
            output.until([](const Event& e) { return e.type == EV_KEY && e.value == 1; }, 1000);
        mouse.send(press(fingers, false));
        output.until([](const Event& e) { return e.type == EV_KEY && e.value == 0; }, 1000);
        if (down && down->time >= sent)
            micros.push_back(static_cast<double>(down->time - sent) / 1000.0);
    }
    if (micros.size() < static_cast<size_t>(presses) / 2) return false;
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    std::printf("vm-test: latency gen %s %s: %zu presses, median %.0f us, p99 %.0f us\n",
                kindName(kind).c_str(), label.c_str(), micros.size(), median, p99);
    std::fflush(stdout);
    return true;
}

}  // namespace vmtest
