/*
 * Puts the application in the system tray once a tray exists, and keeps the icon and tooltip in
 * line with the model. The constructor builds the menu, then looks for a tray through the session
 * bus and a poll timer; lookForTray() leads to createIcon() or, after the waiting time, to opening
 * the visualizer once. From then on model signals go to refresh(), and clicks on the icon go to
 * showPanel(). icon_ stays null until a tray is found, so code that uses it has to check.
 */
#include "ui/tray_item.hpp"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/menu_view.hpp"
#include "ui/shared_rows.hpp"

namespace clickvane::ui {

namespace {

/// A checkable menu entry for one boolean setting.
template <typename Field>
QAction* toggle(QMenu& menu, AppModel& model, const QString& title, Field field) {
    QAction* action = menu.addAction(title);
    action->setCheckable(true);
    // triggered comes from the user, not from setChecked(), so the update below can't write back
    // into the settings.
    QObject::connect(action, &QAction::triggered, &model, [&model, field](bool on) {
        editSettings(model, [&](Settings& s) { field(s) = on; });
    });
    // The same accessor reads from the const settings here and gives a writable reference above,
    // which is why callers pass generic lambdas.
    auto show = [action, &model, field] { action->setChecked(field(model.settings())); };
    // With the action as context, the connection ends when the action is destroyed.
    QObject::connect(&model, &AppModel::settingsChanged, action, show);
    show();
    return action;
}

}  // namespace

TrayItem::TrayItem(AppModel& model, Navigator& navigator, QObject* parent)
    : QObject(parent),
      model_(model),
      navigator_(navigator),
      panel_(std::make_unique<MenuView>(model, navigator)),
      menu_(std::make_unique<QMenu>()),
      poll_(new QTimer(this)) {
    buildMenu();
    connect(&model, &AppModel::settingsChanged, this, &TrayItem::refresh);
    connect(&model, &AppModel::batteryChanged, this, &TrayItem::refresh);
    poll_->setInterval(pollMs);
    connect(poll_, &QTimer::timeout, this, &TrayItem::lookForTray);
    // Set up before the bus is asked below, so a watcher that registers in between isn't missed.
    // It also brings the icon without waiting for the next poll.
    auto* watcher = new QDBusServiceWatcher(statusNotifierWatcher, QDBusConnection::sessionBus(),
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (!icon_) lookForTray();
    });
    if (watcherOnBus()) lookForTray();
    if (!icon_) poll_->start();
}

// Defined here, where MenuView and QMenu are complete types, as deleting them through unique_ptr
// requires.
TrayItem::~TrayItem() = default;

MenuBarLabel TrayItem::labelFor(const AppModel& model) {
    MenuBarLabel label;
    label.enabled = model.settings().enabled;
    // The percentage is filled in only when the setting is on and a battery reading exists.
    if (model.settings().battery.showInMenuBar && model.battery())
        label.percent = model.battery()->percent;
    return label;
}

QString TrayItem::toolTipFor(const AppModel& model) {
    QString tip = model.settings().enabled ? "Clickvane" : "Clickvane (paused)";
    // Unlike the label, the tooltip gives the battery level whatever showInMenuBar says.
    if (model.battery()) tip += QStringLiteral(" — Battery %1%").arg(model.battery()->percent);
    return tip;
}

bool TrayItem::watcherOnBus() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // The interface pointer is null when there is no session bus, which counts as no watcher.
    return bus && bus->isServiceRegistered(QString(statusNotifierWatcher)).value();
}

void TrayItem::lookForTray() {
    // Qt settles for the StatusNotifierItem protocol or the X11 tray the first
    // time it is asked and keeps that answer; so while a watcher may still
    // come, only the bus is asked.
    waitedMs_ += pollMs;
    const bool mayAskQt = watcherOnBus() || waitedMs_ >= fallbackMs;
    // The order of the operands matters: && leaves Qt unasked until mayAskQt holds.
    if (mayAskQt && QSystemTrayIcon::isSystemTrayAvailable()) {
        poll_->stop();
        createIcon();
        return;
    }
    // Without a tray the user would have no way in, so the window opens instead, once. The timer
    // keeps running, so a tray that turns up later still gets its icon.
    if (!fellBack_ && waitedMs_ >= fallbackMs) {
        fellBack_ = true;
        navigator_.open(WindowId::visualizer);
    }
}

void TrayItem::createIcon() {
    if (icon_) return;
    icon_ = new QSystemTrayIcon(this);
    // The icon doesn't take ownership of the menu; menu_ keeps it.
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Other reasons, such as the context-menu click, don't open the panel.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    showPanel();
            });
    // Remembered so that refresh() has something to compare with.
    shown_ = labelFor(model_);
    icon_->setIcon(shown_.icon());
    icon_->setToolTip(toolTipFor(model_));
    icon_->show();
}

void TrayItem::refresh() {
    // Changes before the icon exists are not lost, since createIcon() reads the model's current
    // state.
    if (!icon_) return;
    const MenuBarLabel label = labelFor(model_);
    // The icon is redrawn only when its label differs; the tooltip is set each time, because the
    // battery level can change without changing the label.
    if (label != shown_) {
        shown_ = label;
        icon_->setIcon(label.icon());
    }
    icon_->setToolTip(toolTipFor(model_));
}

void TrayItem::showPanel() {
    // Where the tray tells us, open under (or over) the item; most trays
    // speaking the StatusNotifierItem protocol do not, so the pointer is next best.
    const QRect item = icon_ ? icon_->geometry() : QRect();
    // The 1 by 1 rectangle stands for the pointer's position in the form that popUp() takes.
    panel_->popUp(item.isValid() ? item : QRect(QCursor::pos(), QSize(1, 1)));
}

void TrayItem::buildMenu() {
    QMenu& menu = *menu_;
    connect(menu.addAction("Show Panel"), &QAction::triggered, this, &TrayItem::showPanel);
    menu.addSeparator();
    toggle(
        menu, model_, "Enabled", [](auto& s) -> auto& { return s.enabled; });
    toggle(
        menu, model_, "Correct left/right clicks",
        [](auto& s) -> auto& { return s.click.enabled; });
    toggle(
        menu, model_, "Scroll tweaks", [](auto& s) -> auto& { return s.scroll.enabled; });
    toggle(
        menu, model_, "Custom gestures", [](auto& s) -> auto& { return s.gestures.enabled; });
    menu.addSeparator();
    connect(menu.addAction("Open Clickvane"), &QAction::triggered, this,
            [this] { navigator_.open(WindowId::visualizer); });
    QAction* learn = menu.addAction("Learn mode…");
    connect(learn, &QAction::triggered, this, [this] { openLearnMode(model_, navigator_); });
    // Using the entry itself as context ties this connection to its lifetime.
    connect(&model_, &AppModel::trainingPromptChanged, learn, [this, learn] {
        learn->setText(model_.trainingPrompt() ? "Learn mode (running)" : "Learn mode…");
    });
    connect(menu.addAction("Send Feedback…"), &QAction::triggered, &model_,
            &AppModel::sendFeedback);
    menu.addSeparator();
    connect(menu.addAction("Quit"), &QAction::triggered, this, [this] { navigator_.quit(); });
}

}  // namespace clickvane::ui
