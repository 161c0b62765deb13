// Runs inside the virtual machine. As the test driver, it runs every check named on the command
// line for both Magic Mouse generations and prints one result line each for the runner; it also
// starts itself again as the program under test ("app MODE") or as the bare forwarder
// ("forward NAME").

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "check.hpp"
#include "driver_check.hpp"
#include "forwarder.hpp"
#include "latency.hpp"
#include "scenario_runner.hpp"
#include "uaccess_check.hpp"

namespace vmtest {

std::vector<Event> only(const std::vector<Event>& events, uint16_t type, std::vector<uint16_t> codes) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.type != type) continue;
        if (!codes.empty() && std::find(codes.begin(), codes.end(), e.code) == codes.end()) continue;
        out.push_back(e);
    }
    return out;
}

namespace {

constexpr int latencyPresses = 500;

const Program forwarder{
    [](const std::string&, Kind kind) { return std::vector<std::string>{"forward", kindName(kind)}; },
    [](Kind) { return forwarderNode; }};

std::optional<Kind> generation(const std::string& name) {
    for (Kind kind : {Kind::magicMouse1, Kind::magicMouse2}) {
        if (kindName(kind) == name) return kind;
    }
    return std::nullopt;
}

bool runStep(const std::string& step, Kind kind) {
    if (step == "driver") return checkDriver(kind);
    if (step == "forwarder-scenarios") return runScenarios(kind, forwarder);
    if (step == "uaccess") return checkUaccess(kind);
    if (step == "latency") return measureLatency(kind, forwarder, "bare forwarder", latencyPresses);
    std::printf("vm-test: FAIL unknown step %s\n", step.c_str());
    return false;
}

}  // namespace
}  // namespace vmtest

int main(int argc, char** argv) {
    using namespace vmtest;
    if (argc == 3 && std::string(argv[1]) == "forward" && generation(argv[2])) {
        return runForwarder(*generation(argv[2]));
    }

    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        for (Kind kind : {Kind::magicMouse1, Kind::magicMouse2}) {
            try {
                ok = runStep(argv[i], kind) && ok;
            } catch (const std::exception& e) {
                std::printf("vm-test: FAIL %s (gen %s): %s\n", argv[i], kindName(kind).c_str(), e.what());
                ok = false;
            }
        }
    }
    std::printf("vm-test: result %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
