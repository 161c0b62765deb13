#pragma once

#include <QObject>
#include <memory>

#include "app/app_model.hpp"
#include "ui/menu_bar_label.hpp"
#include "ui/navigator.hpp"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace clickvane::ui {

class MenuView;

/// The item in the desktop's tray with its panel and context menu. Linux
/// trays come and go (a StatusNotifierItem watcher or an X11 tray may start
/// after us, GNOME has none without an extension): the item appears as soon
/// as a tray does, and when none has appeared after a few seconds the main
/// window opens so the application is never invisible.
class TrayItem : public QObject {
    Q_OBJECT

  public:
    /// How often to look for a tray, and how long to wait before falling back.
    static constexpr int pollMs = 500;
    static constexpr int fallbackMs = 4000;
    static constexpr const char* statusNotifierWatcher = "org.kde.StatusNotifierWatcher";

    TrayItem(AppModel& model, Navigator& navigator, QObject* parent = nullptr);
    ~TrayItem() override;

    /// What the item shows for the model's current state.
    static MenuBarLabel labelFor(const AppModel& model);
    static QString toolTipFor(const AppModel& model);

    /// Shows the panel near the tray item, or near the pointer when the tray
    /// does not tell where the item is.
    void showPanel();

  private:
    static bool watcherOnBus();
    void lookForTray();
    void createIcon();
    void buildMenu();
    void refresh();

    AppModel& model_;
    Navigator& navigator_;
    std::unique_ptr<MenuView> panel_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    QTimer* poll_;
    int waitedMs_ = 0;
    bool fellBack_ = false;
    MenuBarLabel shown_;
};

}  // namespace clickvane::ui
