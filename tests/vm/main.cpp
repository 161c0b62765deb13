// Runs inside the virtual machine. As the test driver, it runs every check named on the command
// line for both Magic Mouse generations and prints one result line each for the runner; it also
// starts itself again as the program under test ("app MODE") or as the bare forwarder
// ("forward NAME").

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "battery_check.hpp"
#include "check.hpp"
#include "driver_check.hpp"
#include "forwarder.hpp"
#include "latency.hpp"
#include "program.hpp"
#include "scenario_runner.hpp"
#include "uaccess_check.hpp"

namespace vmtest {

std::vector<Event> only(const std::vector<Event>& events, uint16_t type,
                        std::vector<uint16_t> codes) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.type != type) continue;
        if (!codes.empty() && std::find(codes.begin(), codes.end(), e.code) == codes.end())
            continue;
        out.push_back(e);
    }
    return out;
}

namespace {

constexpr int latencyPresses = 500;

const Program forwarder{[](const std::string&, Kind kind) {
                            return std::vector<std::string>{"forward", kindName(kind)};
                        },
                        [](Kind) { return forwarderNode; }};

const Program program{programArguments, programOutput};

std::optional<Kind> generation(const std::string& name) {
    for (Kind kind : {Kind::magicMouse1, Kind::magicMouse2}) {
        if (kindName(kind) == name) return kind;
    }
    return std::nullopt;
}

bool latency(Kind kind) {
    return compareLatency(kind, forwarder, program, latencyPresses);
}

struct StepRun {
    const char* name;
    bool (*run)(Kind kind);
    bool bothGenerations;  // else the second generation only
};

const StepRun steps[] = {
    {"driver", checkDriver, true},
    {"uaccess", [](Kind kind) { return checkUaccess(kind, program); }, true},
    {"battery", checkBattery, true},
    {"scenarios", [](Kind kind) { return runScenarios(kind, program); }, true},
    {"latency", latency, true},
    // Not part of "all": every scenario must fail against a forwarder without any logic.
    {"forwarder-scenarios", [](Kind kind) { return runScenarios(kind, forwarder); }, true},
};

bool inAll(const StepRun& step) {
    return std::string(step.name) != "forwarder-scenarios";
}

bool run(const StepRun& step) {
    bool ok = true;
    for (Kind kind : {Kind::magicMouse1, Kind::magicMouse2}) {
        if (kind == Kind::magicMouse1 && !step.bothGenerations) continue;
        try {
            ok = step.run(kind) && ok;
        } catch (const std::exception& e) {
            std::printf("vm-test: FAIL %s (gen %s): %s\n", step.name, kindName(kind).c_str(),
                        e.what());
            ok = false;
        }
    }
    return ok;
}

}  // namespace
}  // namespace vmtest

int main(int argc, char** argv) {
    using namespace vmtest;
    if (argc == 3 && std::string(argv[1]) == "app") return runProgram(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "forward" && generation(argv[2])) {
        return runForwarder(*generation(argv[2]));
    }

    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        bool known = false;
        for (const StepRun& step : steps) {
            if (name != step.name && !(name == "all" && inAll(step))) continue;
            known = true;
            ok = run(step) && ok;
        }
        if (!known) {
            std::printf("vm-test: FAIL unknown step %s\n", name.c_str());
            ok = false;
        }
    }
    std::printf("vm-test: result %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
