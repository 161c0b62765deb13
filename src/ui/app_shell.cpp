#include "ui/app_shell.hpp"

#include <QApplication>

#include "ui/learn_window.hpp"
#include "ui/tray_item.hpp"
#include "ui/visualizer_window.hpp"

namespace clickvane::ui {

namespace {

void bringForward(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

AppShell::AppShell(AppModel& model, Tray tray, QObject* parent) : QObject(parent), model_(model) {
    if (tray == Tray::wanted) tray_ = std::make_unique<TrayItem>(model, *this);
}

AppShell::~AppShell() = default;

VisualizerWindow& AppShell::visualizer() {
    if (!visualizer_) visualizer_ = std::make_unique<VisualizerWindow>(model_, *this);
    return *visualizer_;
}

LearnWindow& AppShell::learn() {
    if (!learn_) learn_ = std::make_unique<LearnWindow>(model_);
    return *learn_;
}

void AppShell::open(WindowId window) {
    bringForward(window == WindowId::visualizer ? static_cast<QWidget&>(visualizer())
                                                : static_cast<QWidget&>(learn()));
}

void AppShell::quit() {
    QCoreApplication::quit();
}

void showDemoPicture(EngineHost& host) {
    TouchFrame frame;
    frame.timestamp = 1000.0;
    frame.frame = 1;
    const struct {
        int32_t id;
        float x, y, size, major, minor, angle;
    } fingers[] = {
        {3, 0.30f, 0.72f, 0.82f, 11.5f, 9.0f, 0.35f},
        {5, 0.68f, 0.66f, 1.46f, 14.0f, 11.0f, -0.25f},
        {8, 0.45f, 0.22f, 0.64f, 10.0f, 8.0f, 0.9f},
    };
    for (const auto& f : fingers) {
        Contact contact;
        contact.id = f.id;
        contact.phase = TouchPhase::touching;
        contact.x = f.x;
        contact.y = f.y;
        contact.size = f.size;
        contact.majorAxis = f.major;
        contact.minorAxis = f.minor;
        contact.angle = f.angle;
        frame.contacts.push_back(contact);
    }
    host.showDemo(frame, 5, SurfaceSize::magicMouse(),
                  {"09:41:02  Magic Mouse connected (family 112)",
                   "09:41:02  click correction active (input access granted)",
                   "09:41:07  click → RIGHT (was LEFT)  [presser]  #3 x=0.30 resting Δsize=+0.01 "
                   "score=0.00; #5 x=0.68 active Δsize=+0.21 score=0.50",
                   "09:41:09  gesture: 3-finger swipe left"});
}

}  // namespace clickvane::ui
