/*
 * Creates the two windows on demand and brings the requested one to the front. A window stays in
 * its unique_ptr once made, so closing and reopening it reaches the same object.
 */
#include "ui/app_shell.hpp"

#include <QApplication>

#include "ui/learn_window.hpp"
#include "ui/tray_item.hpp"
#include "ui/visualizer_window.hpp"

namespace clickvane::ui {

namespace {

void bringForward(QWidget& window) {
    // Clears just the minimized bit, so a maximized window comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

AppShell::AppShell(AppModel& model, Tray tray, QObject* parent) : QObject(parent), model_(model) {
    if (tray == Tray::wanted) tray_ = std::make_unique<TrayItem>(model, *this);
}

// Defined here, where the types held by the unique_ptrs are complete; the header merely
// forward-declares them.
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

}  // namespace clickvane::ui
