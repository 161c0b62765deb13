#pragma once

#include "ui/bound_view.hpp"
#include "ui/navigator.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace clickvane::ui {

class StatusRow;

/// The tray item's panel: a compact status board with the master switch, the
/// main feature switches and the buttons that open the windows. On X11 it is a
/// popup under the tray item (or the pointer); on Wayland, which lets no client place a window, a
/// small undecorated window.
class MenuView : public BoundView {
    Q_OBJECT

  public:
    static constexpr int panelWidth = 300;

    MenuView(AppModel& model, Navigator& navigator, QWidget* parent = nullptr);

    /// Refreshes status, battery and conflicts, then shows the panel under
    /// `anchor` (the tray item, or the point clicked), or over it when the
    /// screen has no room below; on Wayland wherever the compositor puts it.
    void popUp(QRect anchor);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void addHeader();
    void addStatusRows();
    void addLearnRows();
    void addFeatureSwitches();
    void addButtons();
    void addDivider();
    /// Takes exactly the height its visible rows need at the panel's width.
    void fitHeight();

    Navigator& navigator_;
    QVBoxLayout* column_;
};

}  // namespace clickvane::ui
