#pragma once

// A live host with a Magic Mouse under fingers the test places, an event tap over the fake
// backend, and the click records the tap makes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine_host.hpp"
#include "core/event_tap_controller.hpp"
#include "fake_tap_backend.hpp"
#include "support/clock.hpp"

namespace clickvane {

inline const MultitouchDevice kTapTestMouse{1, 112, false, {50.0, 90.0}};
inline const MultitouchDevice kTapTestTrackpad{2, 0, true, {100.0, 80.0}};

inline Contact fingerAt(int32_t id, float x, float y = 0.5f) {
    return Contact{id, TouchPhase::touching, x, y, 0, 0, 0.5f, 10, 8, 0};
}

inline InputEvent mouseEvent(EventType type, Point location = {100, 100}) {
    InputEvent event;
    event.type = type;
    event.location = location;
    event.setIntegerField(IntegerField::buttonNumber, type == EventType::leftMouseDown ||
                                                              type == EventType::leftMouseUp ||
                                                              type == EventType::leftMouseDragged
                                                          ? 0
                                                          : 1);
    return event;
}

class EventTapFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("event-tap-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        host.devicesChanged({kTapTestMouse});
        host.startRecording(folder_ / "clicks.jsonl", "test");
        host.setOnClickRecorded([this](const ClickRecord& click) {
            std::lock_guard guard(recordsLock_);
            records_.push_back(click);
        });
    }
    void TearDown() override {
        tap.stop();
        host.stopRecording();
        std::filesystem::remove_all(folder_);
    }

    /// Mouse frames every 10 ms for `seconds`, each arriving 8 ms after it was taken.
    void hold(const std::vector<Contact>& contacts, double seconds) {
        for (int i = 0; i < int(seconds * 100 + 0.5); ++i) {
            clock.advance(0.01);
            host.handle(kTapTestMouse, TouchFrame{clock.now() - 0.008, frame_++, contacts});
        }
    }
    /// A finger resting on the other side and a fresh one on `side`: the classifier decides `side`.
    void pressWith(Side side) {
        const float near = side == Side::left ? 0.2f : 0.8f;
        hold({fingerAt(1, 1 - near)}, 0.5);
        hold({fingerAt(1, 1 - near), fingerAt(2, near)}, 0.05);
    }
    /// One finger alone: the classifier leaves the side open.
    void pressUndecided() { hold({fingerAt(1, 0.3f)}, 0.05); }

    void setOptions(auto&& change) {
        EventTapController::Options options = tap.options();
        change(options);
        tap.setOptions(options);
    }

    std::vector<ClickRecord> records() const {
        std::lock_guard guard(recordsLock_);
        return records_;
    }
    std::vector<std::string> log() const { return host.snapshot().log; }

    FakeClock clock{1000.0};
    EngineHost host{clock};
    FakeTapBackend backend;
    EventTapController tap{host, nullptr, backend, clock, 0.5};

  private:
    std::filesystem::path folder_;
    int32_t frame_ = 0;
    mutable std::mutex recordsLock_;
    std::vector<ClickRecord> records_;
};

}  // namespace clickvane
