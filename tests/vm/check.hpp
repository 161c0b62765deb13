#pragma once

// How each check reports: one line per scenario and generation, read back by the runner from the
// virtual machine's serial console.

#include <cstdio>
#include <string>
#include <vector>

#include "evdev_node.hpp"

namespace vmtest {

// How long events known to be on their way are awaited: under emulation on a busy host the first
// one can take far longer than the quiet gap that ends a collection.
constexpr int eventsDueMs = 3000;

class Check {
  public:
    Check(std::string scenario, std::string generation)
        : scenario_(std::move(scenario)), generation_(std::move(generation)) {}

    /// Records a failure unless `got` equals `expected`; returns whether it did.
    bool expect(const std::string& what, const std::vector<Event>& expected,
                const std::vector<Event>& got) {
        if (expected == got) return true;
        fail(what + ": expected " + describe(expected) + ", got " + describe(got));
        return false;
    }
    bool expect(const std::string& what, bool ok) {
        if (!ok) fail(what);
        return ok;
    }
    void fail(const std::string& message) { failures_.push_back(message); }

    bool passed() const { return failures_.empty(); }

    /// Prints the result lines; returns whether it passed.
    bool report() const {
        const std::string name = "scenario " + scenario_ + " (gen " + generation_ + ")";
        if (failures_.empty()) std::printf("vm-test: PASS %s\n", name.c_str());
        for (const std::string& f : failures_)
            std::printf("vm-test: FAIL %s: %s\n", name.c_str(), f.c_str());
        std::fflush(stdout);
        return passed();
    }

  private:
    std::string scenario_;
    std::string generation_;
    std::vector<std::string> failures_;
};

/// Only the events of `type` (and, when given, of the listed codes), in order.
std::vector<Event> only(const std::vector<Event>& events, uint16_t type,
                        std::vector<uint16_t> codes = {});

}  // namespace vmtest
