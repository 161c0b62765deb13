// What makes the interface readable at a glance: tinted icons, the tray
// item's states at tray sizes, controls that stay put.

#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "ui/menu_bar_label.hpp"
#include "ui/settings_tabs.hpp"
#include "ui/style.hpp"
#include "ui_fixture.hpp"

namespace clickvane::testing {
namespace {

// The icon is tinted pure white, so a pixel drawn in any other colour shows up as at least one low
// channel.
TEST(Legibility, ATintedIconIsDrawnInItsTint) {
    const QImage icon = ui::svgPixmap("graduationcap", 32, Qt::white).toImage();
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            // Nearly transparent edge pixels are skipped, because at low alpha the stored colour
            // is too coarse to judge.
            if (pixel.alpha() < 128) continue;
            ++opaque;
            EXPECT_GE(std::min({pixel.red(), pixel.green(), pixel.blue()}), 240) << x << "," << y;
        }
    }
    // An icon that failed to draw would be fully transparent and pass the loop unchecked; this
    // count catches it.
    EXPECT_GT(opaque, 100);
}

/// The share of pixels that differ clearly between two icons of one size.
double difference(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int apart =
                std::max({std::abs(p.alpha() - q.alpha()),
                          std::abs(p.red() - q.red()) * std::min(p.alpha(), q.alpha()) / 255,
                          std::abs(p.blue() - q.blue()) * std::min(p.alpha(), q.alpha()) / 255});
            differing += apart > 80;
        }
    }
    return double(differing) / (a.width() * a.height());
}

/// Rows holding white digit pixels.
int digitHeight(const QImage& icon) {
    // These start values make an icon without white pixels return a negative height, -16 for 16
    // rows, so the checks below fail.
    int top = icon.height();
    int bottom = -1;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() > 200 && std::min({pixel.red(), pixel.green(), pixel.blue()}) > 200) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both end rows count: white from row 4 to row 11 gives 8, gaps in between included.
    return bottom - top + 1;
}

TEST(Legibility, TrayStatesDifferAndDigitsReadAtSixteenPixels) {
    for (std::optional<int64_t> percent : {std::optional<int64_t>(), std::optional<int64_t>(80)}) {
        const QImage on = ui::MenuBarLabel{true, percent}.pixmap(16).toImage();
        const QImage paused = ui::MenuBarLabel{false, percent}.pixmap(16).toImage();
        // At 16 by 16 pixels this asks for at least 52 of the 256 to differ. In the failure
        // message -1 stands for no percentage.
        EXPECT_GT(difference(on, paused), 0.2) << percent.value_or(-1);
    }
    // Three digits share the width two have, so they may be one row lower.
    EXPECT_GE(digitHeight(ui::MenuBarLabel{true, 100}.pixmap(16).toImage()), 8);
    EXPECT_GE(digitHeight(ui::MenuBarLabel{true, 80}.pixmap(16).toImage()), 9);

    // A sheet as a tray shows them, on a light and a dark panel, enlarged.
    const int sizes[] = {16, 22};
    const std::optional<int64_t> percents[] = {std::nullopt, 80, 100, 5};
    constexpr int scale = 4;
    constexpr int cell = 26;
    QImage sheet(cell * 8 * scale, cell * 2 * 2 * scale, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    const QColor panels[] = {QColor(0xf2, 0xf2, 0xf2), QColor(0x2b, 0x2b, 0x2b)};
    for (int p = 0; p < 2; ++p) {
        // The image starts uninitialised; the two bands together cover all of it.
        painter.fillRect(0, p * cell * 2 * scale, sheet.width(), cell * 2 * scale, panels[p]);
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < 8; ++i) {
                // Each percentage takes two columns, running and then paused: column 5 is the
                // paused icon at 100.
                const ui::MenuBarLabel label{i % 2 == 0, percents[i / 2]};
                const QPixmap icon = label.pixmap(sizes[s]);
                painter.drawPixmap(QRect(i * cell * scale, (p * 2 + s) * cell * scale,
                                         sizes[s] * scale, sizes[s] * scale),
                                   icon);
            }
        }
    }
    painter.end();
    QLabel view;
    view.setPixmap(QPixmap::fromImage(sheet));
    saveScreenshot(view, "tray-icons");
}

TEST_F(UiTest, StepperButtonsStayPutWhenTheValueGainsADigit) {
    edit([](Settings& s) { s.battery.lowThreshold = 5; });
    ui::GeneralSettings general(*model);
    general.resize(640, general.heightForWidth(640));
    general.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&general));
    QToolButton* less = nullptr;
    QToolButton* more = nullptr;
    for (auto* button : general.findChildren<QToolButton*>()) {
        if (button->accessibleName() == "Warn at less") less = button;
        if (button->accessibleName() == "Warn at more") more = button;
    }
    ASSERT_TRUE(less && more);
    const QPoint before = less->mapTo(&general, QPoint());
    more->click();
    // The layout reacts to the wider number only when events run; comparing earlier would miss a
    // shift.
    QApplication::processEvents();
    EXPECT_EQ(model->settings().battery.lowThreshold, 10);
    EXPECT_EQ(less->mapTo(&general, QPoint()), before);
}

}  // namespace
}  // namespace clickvane::testing
