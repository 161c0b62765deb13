// Runs inside the virtual machine: every check named on the command line, for both Magic Mouse
// generations. Results go to standard output, one line each, for the runner to read.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "check.hpp"
#include "driver_check.hpp"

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

}  // namespace vmtest

int main(int argc, char** argv) {
    using namespace vmtest;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        try {
            for (Kind kind : {Kind::magicMouse1, Kind::magicMouse2}) {
                if (step == "driver") {
                    ok = checkDriver(kind) && ok;
                } else {
                    std::printf("vm-test: FAIL unknown step %s\n", step.c_str());
                    ok = false;
                    break;
                }
            }
        } catch (const std::exception& e) {
            std::printf("vm-test: FAIL %s: %s\n", step.c_str(), e.what());
            ok = false;
        }
    }
    std::printf("vm-test: result %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
