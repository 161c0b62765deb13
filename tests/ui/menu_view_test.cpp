/*
 * Checks the tray panel through its named child widgets, with the model running over fakes. Tests
 * change the settings or what the fakes report and then read texts and visibility, or click a
 * control and look at what reached the model, the navigator or the fakes. Several tests hide the
 * panel and pop it up again, because showing it is what refreshes its battery and conflict rows
 * and measures its height.
 */
#include "ui/menu_view.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui/status_row.hpp"
#include "ui/tray_item.hpp"
#include "ui_fixture.hpp"

namespace clickvane::testing {
namespace {

using ui::StatusRow;

// An anchor of one pixel, for a panel opened at a click position and not at a tray item's
// rectangle.
QRect clickedAt(int x, int y) {
    return {x, y, 1, 1};
}

// The panel is open when each test body starts. As a member of the derived class it is built after
// the fixture's model and destroyed before it, which it needs because it holds a reference to that
// model.
class MenuViewTest : public UiTest {
  protected:
    MenuViewTest() : panel(*model, navigator) { panel.popUp(clickedAt(200, 40)); }

    StatusRow* row(const char* name) { return child<ui::StatusRow>(panel, name); }
    // Asks whether the widget would show if the panel did, so a hidden panel does not make its
    // rows count as hidden. The name must exist, since the result of the search is used unchecked.
    bool shown(const char* name) { return panel.findChild<QWidget*>(name)->isVisibleTo(&panel); }

    ui::MenuView panel;
};

TEST_F(MenuViewTest, PausedAndRunningStates) {
    // The tap row is shown only with input access, so that comes first.
    setAccess(true);
    edit([](Settings& s) { s.enabled = true; });
    EXPECT_EQ(row("tapRow")->text(), "Click correction active");
    EXPECT_TRUE(row("tapRow")->ok());
    // The tooltip names what a click will do, while the text beside the switch names the present
    // state.
    EXPECT_EQ(child<QCheckBox>(panel, "masterSwitch")->toolTip(), "Pause Clickvane");
    EXPECT_EQ(child<QCheckBox>(panel, "masterSwitch")->accessibleName(), "Pause Clickvane");
    EXPECT_EQ(child<QCheckBox>(panel, "masterSwitch")->text(), "On");
    saveScreenshot(panel, "panel-running");

    // Paused by the user: a good state, and the icon turns to the outline.
    edit([](Settings& s) { s.enabled = false; });
    EXPECT_EQ(row("tapRow")->text(), "Paused");
    EXPECT_TRUE(row("tapRow")->ok());
    EXPECT_EQ(child<QCheckBox>(panel, "masterSwitch")->toolTip(), "Resume Clickvane");
    EXPECT_EQ(child<QCheckBox>(panel, "masterSwitch")->text(), "Paused");
    EXPECT_FALSE(ui::TrayItem::labelFor(*model).enabled);
    saveScreenshot(panel, "panel-paused");

    // On, but nothing for the tap to do: paused, and that needs attention.
    edit([](Settings& s) {
        s.enabled = true;
        s.click.enabled = false;
        s.scroll.enabled = false;
    });
    EXPECT_EQ(row("tapRow")->text(), "Paused");
    // The text is the same as after a pause by the user; only the state of the row tells the two
    // apart.
    EXPECT_FALSE(row("tapRow")->ok());
}

TEST_F(MenuViewTest, OpensUnderItsAnchorOrOverItWhereTheScreenEnds) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = ui::MenuView::panelWidth;
    struct Case {
        const char* where;
        QRect item;
        QPoint corner;
    };
    // QRect's right and bottom are the last pixels inside, so a 22 pixel item touches the edge
    // when it starts at right() - 21. The item from 600 to 621 has its centre at 610, and the
    // panel is centred on that unless the screen edge pushes it inwards. Below the item the panel
    // starts at y 22; above it, its own height is taken off the item's top. That height is read
    // once here, so reopening must not change it.
    const Case cases[] = {
        {"a tray at the top", {600, 0, 22, 22}, {610 - width / 2, 22}},
        {"the top right corner",
         {screen.right() - 21, 0, 22, 22},
         {screen.right() + 1 - width, 22}},
        {"a tray at the bottom",
         {600, screen.bottom() - 21, 22, 22},
         {610 - width / 2, screen.bottom() - 21 - panel.height()}},
        {"the bottom left corner",
         {0, screen.bottom() - 21, 22, 22},
         {0, screen.bottom() - 21 - panel.height()}},
    };
    for (const Case& c : cases) {
        panel.hide();
        panel.popUp(c.item);
        EXPECT_EQ(panel.pos(), c.corner) << c.where;
    }
}

TEST_F(MenuViewTest, MasterSwitchWritesTheSettings) {
    child<QCheckBox>(panel, "masterSwitch")->click();
    EXPECT_FALSE(model->settings().enabled);
    // One click may cause only a single write. The count runs from the start of the fixture, so
    // start-up must not write either.
    EXPECT_EQ(fakes.preferences.writes, 1);
}

TEST_F(MenuViewTest, BatteryRowAgainstTheThreshold) {
    const struct {
        std::optional<int64_t> percent;
        bool shownRow;
        // The threshold is left at its default, and the boundary belongs to the warning: 15 warns,
        // 16 does not. An unknown charge hides the row.
        bool ok;
    } cases[] = {{15, true, false}, {16, true, true}, {std::nullopt, false, false}};
    for (const auto& c : cases) {
        setBattery(c.percent);
        EXPECT_EQ(shown("batteryRow"), c.shownRow);
        // Without a percentage there is no row to compare, and the optional must not be
        // dereferenced.
        if (!c.shownRow) continue;
        EXPECT_EQ(row("batteryRow")->ok(), c.ok) << *c.percent;
        EXPECT_EQ(row("batteryRow")->text(), QString("Battery %1%").arg(*c.percent));
    }
}

TEST_F(MenuViewTest, AccessConflictsAndLearnedModel) {
    // Without access the permission group takes the place of the tap row.
    setAccess(false);
    EXPECT_FALSE(shown("tapRow"));
    EXPECT_TRUE(shown("permissionGroup"));
    panel.findChild<QWidget*>("permissionGroup")->findChild<QPushButton*>()->click();
    EXPECT_EQ(fakes.permission.requests, 1);

    EXPECT_FALSE(shown("conflictsRow"));
    setConflicts({"touchegg", "solaar"});
    EXPECT_TRUE(shown("conflictsRow"));
    // The names were set the other way round; the row sorts them.
    EXPECT_EQ(row("conflictsRow")->text(), "Also running: solaar, touchegg");
    EXPECT_EQ(row("conflictsRow")->toolTip(),
              "These apps also intercept mouse input and may fight with Clickvane.");

    EXPECT_FALSE(shown("useModelSwitch"));
    installModel(212);
    EXPECT_TRUE(shown("useModelSwitch"));
    EXPECT_EQ(child<QCheckBox>(panel, "useModelSwitch")->text(),
              "Use what it learned (212 clicks)");
    setBattery(80);
    saveScreenshot(panel, "panel-attention");
}

TEST_F(MenuViewTest, LearnButtonStartsOnceThenOnlyOpens) {
    auto* learn = child<QPushButton>(panel, "learnButton");
    EXPECT_EQ(learn->text(), "Learn mode…");
    learn->click();
    ASSERT_TRUE(model->trainingPrompt());
    EXPECT_EQ(navigator.opened, std::vector{ui::WindowId::learn});
    EXPECT_EQ(learn->text(), "Learn mode (running)");

    // Taken after the first click, so that whatever starting the training wrote is not counted
    // against the second.
    const auto counts = fakes.preferences.writes;
    panel.popUp(clickedAt(200, 40));
    learn->click();
    // The second click asks for the window again but leaves the running training and the settings
    // alone.
    EXPECT_EQ(navigator.opened.size(), 2u);
    EXPECT_EQ(fakes.preferences.writes, counts);
    model->stopTraining();
}

TEST_F(MenuViewTest, EscapeClosesAndReturnOpensTheMainWindow) {
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(navigator.opened.empty());

    panel.popUp(clickedAt(200, 40));
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(navigator.opened, std::vector{ui::WindowId::visualizer});
}

TEST_F(MenuViewTest, ShowingRefreshesBatteryAndConflicts) {
    panel.hide();
    // The fakes are changed directly, because setBattery and setConflicts would refresh the model
    // themselves and hide a panel that fails to do so.
    fakes.registry.percent = 42;
    fakes.programs.programs = {{{"keyd"}}};
    // The battery reading arrives later by signal, so the show is wrapped in the wait for it. The
    // conflicts are expected without a wait of their own.
    awaitBattery([this] { panel.popUp(clickedAt(200, 40)); });
    EXPECT_EQ(row("batteryRow")->text(), "Battery 42%");
    EXPECT_EQ(row("conflictsRow")->text(), "Also running: keyd");
}

TEST_F(MenuViewTest, HeightFitsTheRowsShown) {
    setConflicts({"libinput-gestures", "touchegg", "input-remapper"});
    panel.hide();
    panel.popUp(clickedAt(200, 40));
    const int withRow = panel.height();

    // Gone by the next show: the refresh on showing hides the row before the
    // panel is measured, so no gap is left.
    panel.hide();
    // Only the fake changes here; the model keeps the old names until the panel is shown.
    fakes.programs.programs.clear();
    panel.popUp(clickedAt(200, 40));
    EXPECT_FALSE(shown("conflictsRow"));
    EXPECT_LT(panel.height(), withRow);
    // A panel that never had the row gives the height to expect, so any gap left in the reused one
    // shows as a difference.
    ui::MenuView fresh(*model, navigator);
    fresh.popUp(clickedAt(600, 40));
    EXPECT_EQ(panel.height(), fresh.height());

    // A row appearing while the panel is open makes room for itself.
    setConflicts({"libinput-gestures", "touchegg", "input-remapper"});
    EXPECT_EQ(panel.height(), withRow);
}

TEST_F(MenuViewTest, GrantingShowsWhatBecameOfTheRequest) {
    setAccess(false);
    auto* grant = child<QPushButton>(panel, "grantButton");
    auto* outcome = child<QLabel>(panel, "accessOutcome");
    EXPECT_FALSE(outcome->isVisibleTo(&panel));
    grant->click();
    // While the request is open the button is disabled, so it cannot be sent twice.
    EXPECT_FALSE(grant->isEnabled());
    EXPECT_EQ(outcome->text(), "Waiting for the password dialog…");

    fakes.permission.finish(
        {false, "No password dialog is available: run scripts/run from a terminal"});
    // The outcome reaches the panel through the event loop, so nothing has changed until this
    // runs.
    settle();
    EXPECT_TRUE(grant->isEnabled());
    EXPECT_TRUE(outcome->isVisibleTo(&panel));
    EXPECT_EQ(outcome->text(), "No password dialog is available: run scripts/run from a terminal");
    // The outcome is longer than the waiting text, and the open panel must have grown to the
    // height its fixed width now needs.
    EXPECT_EQ(panel.height(), panel.heightForWidth(ui::MenuView::panelWidth));
    saveScreenshot(panel, "panel-access-outcome");
}

TEST_F(MenuViewTest, TrayLabelShowsThePercentOnlyWhenAskedAndKnown) {
    setBattery(std::nullopt);
    EXPECT_EQ(ui::TrayItem::labelFor(*model), (ui::MenuBarLabel{true, std::nullopt}));
    setBattery(80);
    EXPECT_EQ(ui::TrayItem::labelFor(*model), (ui::MenuBarLabel{true, 80}));
    // The setting takes the number off the icon only; the tooltip goes on naming the charge.
    edit([](Settings& s) { s.battery.showInMenuBar = false; });
    EXPECT_EQ(ui::TrayItem::labelFor(*model), (ui::MenuBarLabel{true, std::nullopt}));
    EXPECT_EQ(ui::TrayItem::toolTipFor(*model), "Clickvane — Battery 80%");
}

}  // namespace
}  // namespace clickvane::testing
