// The tray item in a real X11 tray (trayer, which speaks the XEmbed protocol
// and so tells each item where it is), clicked as a user clicks it.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <string>

#include "ui/menu_view.hpp"
#include "ui/tray_item.hpp"
#include "ui_fixture.hpp"
#include "x_server.hpp"

namespace clickvane::testing {
namespace {

constexpr int trayHeight = 24;

ui::MenuView* shownPanel() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* panel = qobject_cast<ui::MenuView*>(window);
        if (panel != nullptr && panel->isVisible()) return panel;
    }
    return nullptr;
}

void click(QPoint at) {
    ChildProcess xdotool(
        {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    EXPECT_EQ(xdotool.wait(), 0) << "xdotool";
}

void saveScreen(const QString& name) {
    QTest::qWait(150);
    QDir().mkpath(CLICKVANE_SCREENSHOT_DIR);
    const QString path = QString(CLICKVANE_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
}

TEST_F(UiTest, OnAnX11TrayThePanelOpensUnderTheClickedItem) {
    // A tray at the screen's top right corner, holding our item alone.
    ChildProcess tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                       "--width", std::to_string(trayHeight), "--heighttype", "pixel", "--height",
                       std::to_string(trayHeight), "--SetDockType", "false"});
    ui::TrayItem item(*model, navigator);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint itemCentre(screen.right() - trayHeight / 2, trayHeight / 2);

    // The item appears once the tray is found, and a click on it opens the panel.
    const bool opened = QTest::qWaitFor(
        [&] {
            if (shownPanel() == nullptr) click(itemCentre);
            return QTest::qWaitFor([] { return shownPanel() != nullptr; }, 300);
        },
        ui::TrayItem::fallbackMs + 6000);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(navigator.opened.empty()) << "the tray was found, so no window falls back";

    const QRect panel = shownPanel()->frameGeometry();
    saveScreen("x11-tray-panel");
    EXPECT_NEAR(panel.top(), trayHeight, 2) << "the panel's top meets the item's bottom";
    EXPECT_LE(panel.left(), itemCentre.x());
    EXPECT_GE(panel.right(), itemCentre.x());
    EXPECT_LE(panel.right(), screen.right()) << "the panel stays on the screen";
}

}  // namespace
}  // namespace clickvane::testing
