#include "program.hpp"

#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/engine_host.hpp"
#include "core/event_tap_controller.hpp"
#include "core/settings.hpp"
#include "multitouch_bridge/multitouch_manager.hpp"
#include "platform/linux/evdev_tap.hpp"

namespace vmtest {
namespace {

using namespace clickvane;

std::atomic<bool> stopping{false};

void say(const char* format, long value = 0) {
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

// The user "nobody": no access to anything root keeps to itself.
constexpr uid_t nobody = 65534;

// Default settings, with the scroll tweaks a mode asks for.
std::optional<Settings> settingsFor(const std::string& mode) {
    Settings settings;
    if (mode == "correct" || mode == "listen-only" || mode == "wait-for-access") return settings;
    settings.scroll.enabled = true;
    if (mode == "scroll-tweaks") {
        settings.scroll.filter.suppressWhileButtonDown = true;
        settings.scroll.filter.suppressRestingDrift = true;
        settings.scroll.filter.startThreshold = 5.0;
        return settings;
    }
    if (mode == "scroll-speed") {
        settings.scroll.filter.speed = 2.0;
        return settings;
    }
    if (mode == "glide") return settings;
    if (mode == "glide-half") {
        settings.scroll.filter.momentum = 0.5;
        return settings;
    }
    return std::nullopt;
}

EventTapController::Options tapOptions(const Settings& settings, bool modify) {
    EventTapController::Options options;
    options.modify = modify;
    options.clickCorrection = settings.enabled && settings.click.enabled;
    options.fallback = settings.click.fallback;
    options.swapButtons = settings.click.swapButtons;
    options.scroll = settings.enabled && settings.scroll.enabled;
    return options;
}

}  // namespace

std::vector<std::string> programArguments(const std::string& mode, Kind) {
    return {"app", mode};
}

NodeId programOutput(Kind kind) {
    return {evdevName(kind), "clickvane/" + nodeId(kind).phys};
}

int runProgram(const std::string& mode) {
    const auto settings = settingsFor(mode);
    if (!settings) return 2;
    signal(SIGTERM, [](int) { stopping = true; });
    // As an ordinary user, the program starts without access and waits for it, as the
    // application's watchdog does.
    const bool waitForAccess = mode == "wait-for-access";
    if (waitForAccess && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        return 3;

    EngineHost host;
    host.apply(*settings);
    MultitouchManager& manager = MultitouchManager::shared();
    manager.start([&host](const MultitouchDevice& device,
                          const TouchFrame& frame) { host.handle(device, frame); },
                  [&host](std::vector<MultitouchDevice> devices) {
                      host.devicesChanged(devices);
                      say("vm-app: devices %ld", static_cast<long>(devices.size()));
                  });

    EvdevTapBackend backend;
    EventTapController tap(host, nullptr, backend);
    tap.setOptions(tapOptions(*settings, mode != "listen-only"));
    if (waitForAccess) {
        say("vm-app: waiting for access");
        while (!stopping && !backend.isTrusted(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    try {
        tap.start();
    } catch (const EventTapError& error) {
        std::printf("vm-app: %s\n", error.what());
        return 1;
    }
    say("vm-app: ready");

    // What the application's watchdog does: report the tap's state and switch it on again when
    // the platform switched it off. It looks ten times a second, which every check's wait allows:
    // each look wakes this thread, and a wake-up inside a press's path showed in the latency
    // step's 99th percentile when it looked fifty times.
    bool running = true;
    size_t held = 0;
    auto nextWatchdog = std::chrono::steady_clock::now();
    while (!stopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (tap.isRunning() != running) {
            running = !running;
            say(running ? "vm-app: tap running" : "vm-app: tap stopped");
        }
        if (std::chrono::steady_clock::now() >= nextWatchdog) {
            if (const size_t now = EvdevTapBackend::busyDevices().size(); now != held) {
                held = now;
                say("vm-app: held %ld", static_cast<long>(held));
            }
            if (tap.ensureEnabled()) say("vm-app: watchdog re-enabled the tap");
            nextWatchdog += std::chrono::milliseconds(500);
        }
    }
    tap.stop();
    manager.stop();
    // The decision log goes to the console, where the runner shows it when a scenario failed.
    for (const auto& line : host.snapshot().log)
        std::fprintf(stderr, "vm-app log: %s\n", line.c_str());
    return 0;
}

}  // namespace vmtest
