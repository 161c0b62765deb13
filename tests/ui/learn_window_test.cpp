/*
 * Drives the learning window through its widgets and shortcuts and checks what it shows against
 * the state of the AppModel behind it. The fixture opens an active window, and the tests then
 * start and stop sessions, feed in clicks and install or remove a model. Work that finishes later
 * is awaited with `qWaitFor`. The last test uses a trainer that blocks, to hold the window in its
 * busy state.
 */
#include "ui/learn_window.hpp"

#include <QCheckBox>
#include <QPushButton>

#include <future>

#include "ui/click_pad.hpp"
#include "ui/status_row.hpp"
#include "ui_fixture.hpp"

namespace clickvane::testing {
namespace {

// The window refers to the base fixture's model. As a member of the derived class it is destroyed
// first, so that reference stays valid.
class LearnWindowTest : public UiTest {
  protected:
    LearnWindowTest() : window(*model) {
        window.show();
        // EXPECT and not ASSERT, because a constructor can't use the `return` that ASSERT
        // contains.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The keys are window shortcuts: they reach only the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    ui::RecorderView& view() { return *window.recorder(); }
    // The name must belong to an existing widget, as the result of `findChild` is used unchecked.
    // A widget inside a hidden parent also counts as not shown.
    bool shown(const char* name) { return view().findChild<QWidget*>(name)->isVisible(); }

    // Fills in only the side the system reported and the side that was asked for; comparing the
    // two gives the feedback.
    ClickRecord click(Side system, Side label) {
        ClickRecord record;
        record.systemSide = system;
        record.label = label;
        return record;
    }

    ui::LearnWindow window;
};

TEST_F(LearnWindowTest, ReturnStartsAndEscapeStopsASession) {
    EXPECT_TRUE(shown("idleControls"));
    EXPECT_FALSE(shown("trainingControls"));
    EXPECT_FALSE(shown("removeModel"));
    EXPECT_FALSE(shown("useModelSwitch"));
    EXPECT_EQ(view().reportText().left(40), "When you stop, Clickvane learns from eve");
    saveScreenshot(window, "learn-idle");

    // Sets the side the prompt will ask for, so it has to come before the session starts.
    fakes.sides = {Side::right};
    // A button's shortcut shows the press briefly before it clicks.
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->trainingPrompt().has_value(); }, 2000));
    EXPECT_EQ(model->trainingPrompt(), Side::right);
    EXPECT_TRUE(shown("trainingControls"));
    EXPECT_FALSE(shown("idleControls"));
    EXPECT_EQ(view().pad()->text(), "Click RIGHT");
    EXPECT_EQ(view().countsText(), "LEFT 0   RIGHT 0");
    EXPECT_EQ(view().feedbackText(), "");
    saveScreenshot(window, "learn-training");

    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->trainingPrompt(); }, 2000));
    EXPECT_TRUE(shown("idleControls"));
    // The prompt goes away first, while training may still be running, so its end needs a wait of
    // its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isTraining(); }, 10000));
    settle();
    // No click was recorded in this session, so there is nothing to switch on.
    EXPECT_NE(view().reportText().indexOf("Not switched on"), -1);
    saveScreenshot(window, "learn-report");
}

TEST_F(LearnWindowTest, FeedbackAfterEachClick) {
    fakes.sides = {Side::right, Side::left};
    model->startTraining();
    settle();

    // Asked for right, reported as left: the click counts under the side asked for, so RIGHT goes
    // to 1 and the feedback says WRONG. The prompt then moves on to the next side.
    model->trainingClickRecorded(click(Side::left, Side::right));
    EXPECT_EQ(view().countsText(), "LEFT 0   RIGHT 1");
    EXPECT_EQ(view().feedbackText(), "Linux got the last one WRONG");
    EXPECT_EQ(view().pad()->text(), "Click LEFT");

    model->trainingClickRecorded(click(Side::left, Side::left));
    EXPECT_EQ(view().countsText(), "LEFT 1   RIGHT 1");
    EXPECT_EQ(view().feedbackText(), "Linux got the last one right");

    EXPECT_FALSE(shown("accessRow"));
    setAccess(false);
    EXPECT_TRUE(shown("accessRow"));
    EXPECT_EQ(view().findChild<ui::StatusRow*>("accessRow")->text(),
              "Input access is needed to see clicks.");
    saveScreenshot(window, "learn-feedback");
    // Waits for the end so that no training is still running when the fixture is torn down.
    model->stopTraining();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isTraining(); }, 10000));
}

TEST_F(LearnWindowTest, StoredModelOffersItsSwitchAndRemoval) {
    installModel(240);
    EXPECT_TRUE(shown("removeModel"));
    auto* useModel = view().findChild<QCheckBox*>("useModelSwitch");
    EXPECT_TRUE(useModel->isVisible());
    EXPECT_EQ(useModel->text(), "Use what it learned (240 clicks)");

    view().findChild<QPushButton*>("removeModel")->click();
    // Removing the model clears it from the settings during the click itself, with no wait in
    // between.
    EXPECT_FALSE(model->settings().click.classifier.model);
    EXPECT_FALSE(useModel->isVisible());
    EXPECT_TRUE(view().reportText().startsWith("Model removed."));
}

// Built on UiTest and not on LearnWindowTest, whose window would keep a reference to the model
// that is replaced here.
TEST_F(UiTest, TrainingShowsThatItWorksAndCanBeCancelled) {
    std::promise<void> finish;
    // A shared future can be copied, so the trainer lambda that holds it can be copied too.
    std::shared_future<void> finished = finish.get_future().share();
    fakes.trainer = [finished](std::span<const Session>, double, const ContactTracker::Config&) {
        finished.wait();
        return ModelTrainer::Training();
    };
    // The trainer must be in place before the services are handed to a new model. The old model
    // goes first, as otherwise both would exist for a moment on the same fakes.
    model.reset();
    model = std::make_unique<AppModel>(fakes.services());
    installModel(50);
    {
        ui::LearnWindow window(*model);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui::RecorderView& view = *window.recorder();
        auto* busy = view.findChild<QWidget*>("trainingBusy");
        ASSERT_NE(busy, nullptr);
        EXPECT_FALSE(busy->isVisible());
        const QString before = view.reportText();

        view.findChild<QPushButton*>("relearn")->click();
        // The trainer can't finish yet, so the busy state holds for as long as these checks need.
        EXPECT_TRUE(busy->isVisible());
        EXPECT_EQ(view.reportText(), "Training…");
        for (const char* waiting : {"startLearning", "relearn", "removeModel"})
            EXPECT_FALSE(view.findChild<QPushButton*>(waiting)->isEnabled()) << waiting;
        saveScreenshot(window, "learn-training-busy");

        // Cancelling has to free the window at once, although the trainer is still blocked: the
        // old report returns and the buttons work again.
        view.findChild<QPushButton*>("cancelTraining")->click();
        EXPECT_FALSE(busy->isVisible());
        EXPECT_EQ(view.reportText(), before);
        for (const char* usable : {"startLearning", "relearn", "removeModel"})
            EXPECT_TRUE(view.findChild<QPushButton*>(usable)->isEnabled()) << usable;
    }
    // Releases a trainer that is still waiting; without this it would never return. The window is
    // already gone by then, so the late result arrives without it.
    finish.set_value();
}

}  // namespace
}  // namespace clickvane::testing
