#include "latency.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "app_process.hpp"
#include "clock_ns.hpp"
#include "touches.hpp"

namespace vmtest {
namespace {

// Rounds per program: a burst of load on the host then falls on both alike.
constexpr int rounds = 5;

// Presses of each round that are not measured: a program's first presses run its code for the
// first time, which the emulator translates first (milliseconds for a decision), and the
// decision takes another path once the fingers count as resting.
constexpr int warmUpPresses = 10;
constexpr uint64_t warmUpNs = 400'000'000;

struct Figures {
    size_t presses = 0;
    double median = 0;
    double p99 = 0;
};

Figures figuresOf(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros.size(), micros[micros.size() / 2],
            micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

/// One press and its release; the press's latency in nanoseconds, if it came through in time.
std::optional<uint64_t> pressOnce(FakeMouse& mouse, EvdevNode& output,
                                  const std::vector<Touch>& fingers) {
    const uint64_t sent = mouse.send(press(fingers, true));
    const auto down =
        output.until([](const Event& e) { return e.type == EV_KEY && e.value == 1; }, 1000);
    mouse.send(press(fingers, false));
    output.until([](const Event& e) { return e.type == EV_KEY && e.value == 0; }, 1000);
    if (!down || down->time < sent) return std::nullopt;
    return down->time - sent;
}

/// Starts `program`, presses `presses` times with two fingers resting on the shell (so that every
/// press goes through the click decision) after the round's warm-up, and appends each press's
/// latency in microseconds.
bool pressThrough(FakeMouse& mouse, const Program& program, int presses,
                  std::vector<double>& micros) {
    AppProcess app(program.arguments("correct", mouse.kind()));
    if (!app.waitFor("vm-app: ready", 10000)) return false;
    const auto node = findNode(program.output(mouse.kind()), 5000);
    if (!node) return false;
    EvdevNode output(*node);

    const std::vector<Touch> fingers = {finger(0, -600, 200), finger(1, 600, 200)};
    mouse.send(press(
        {finger(0, -600, 200, Touch::State::starts), finger(1, 600, 200, Touch::State::starts)},
        false));
    output.drain(200);

    const uint64_t landed = monotonicNs();
    for (int i = 0; i < warmUpPresses || monotonicNs() - landed < warmUpNs; ++i)
        pressOnce(mouse, output, fingers);
    size_t measured = 0;
    for (int i = 0; i < presses; ++i) {
        if (const auto latency = pressOnce(mouse, output, fingers)) {
            micros.push_back(static_cast<double>(*latency) / 1000.0);
            ++measured;
        }
    }
    // The fingers lift, so the next program starts on an empty shell.
    mouse.send(press(
        {finger(0, -600, 200, Touch::State::lifted), finger(1, 600, 200, Touch::State::lifted)},
        false));
    return measured >= static_cast<size_t>(presses) / 2;
}

void print(Kind kind, const char* label, const Figures& f) {
    std::printf("vm-test: latency gen %s %s: %zu presses, median %.0f us, p99 %.0f us\n",
                kindName(kind).c_str(), label, f.presses, f.median, f.p99);
}

}  // namespace

bool compareLatency(Kind kind, const Program& forwarder, const Program& program, int presses) {
    FakeMouse mouse(kind, "aa:bb:cc:00:01:0" + kindName(kind));
    std::vector<double> bare;
    std::vector<double> ours;
    for (int round = 0; round < rounds; ++round) {
        const int share = presses / rounds + (round < presses % rounds ? 1 : 0);
        if (!pressThrough(mouse, forwarder, share, bare) ||
            !pressThrough(mouse, program, share, ours))
            return false;
    }
    const Figures b = figuresOf(std::move(bare));
    const Figures o = figuresOf(std::move(ours));
    print(kind, "bare forwarder", b);
    print(kind, "clickvane", o);
    std::printf(
        "vm-test: latency gen %s clickvane/forwarder: median %.2fx, p99 %.2fx (targets 1.5x)\n",
        kindName(kind).c_str(), o.median / b.median, o.p99 / b.p99);
    std::fflush(stdout);
    return true;
}

}  // namespace vmtest
