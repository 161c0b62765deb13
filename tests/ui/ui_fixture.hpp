#pragma once

// One application model over fakes, the helpers to change what it reports,
// and screenshots for review.

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>

#include "app/app_model.hpp"
#include "app_fakes.hpp"
#include "ui/navigator.hpp"

namespace clickvane::testing {

/// Remembers what the views asked to open.
class RecordingNavigator : public ui::Navigator {
  public:
    void open(ui::WindowId window) override { opened.push_back(window); }
    void quit() override { ++quits; }

    std::vector<ui::WindowId> opened;
    int quits = 0;
};

/// Lets queued calls from the fakes' threads arrive.
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

/// Writes `widget` as build/<preset>/screenshots/<name>.png for a reviewer.
void saveScreenshot(QWidget& widget, const QString& name);

/// Finds the one child of `parent` called `name`; fails the test when there is none.
template <typename T>
T* child(const QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class UiTest : public ::testing::Test {
  protected:
    UiTest();

    void edit(const std::function<void(Settings&)>& change);
    void setBattery(std::optional<int64_t> percent);
    /// Runs `ask` and waits for the battery reading it causes to arrive.
    void awaitBattery(const std::function<void()>& ask);
    void setAccess(bool granted);
    void setConflicts(std::vector<std::string> names);
    /// Installs a learned model trained on `clicks` clicks.
    void installModel(int64_t clicks);

    AppFakes fakes;
    std::unique_ptr<AppModel> model;
    RecordingNavigator navigator;
};

}  // namespace clickvane::testing
