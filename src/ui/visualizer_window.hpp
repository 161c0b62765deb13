#pragma once

#include <QWidget>

#include "ui/bound_view.hpp"
#include "ui/navigator.hpp"

class QButtonGroup;
class QStackedWidget;
class QTimer;
class QLabel;

namespace clickvane::ui {

class DecisionLog;
class MouseSurface;

/// The window's top row: master switch, status, and the learn-mode entry.
class HeaderBar : public BoundView {
    Q_OBJECT

  public:
    HeaderBar(AppModel& model, Navigator& navigator, QWidget* parent = nullptr);

  private:
    Navigator& navigator_;
};

/// The live mouse drawing with its legend and the three split-line sliders.
class MouseColumn : public BoundView {
    Q_OBJECT

  public:
    static constexpr int columnWidth = 260;

    explicit MouseColumn(AppModel& model, QWidget* parent = nullptr);

    /// Takes one snapshot and draws it.
    void refreshDrawing();
    MouseSurface* surface() const { return surface_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    MouseSurface* surface_;
    QLabel* notConnected_;
    QTimer* frameTimer_;
};

/// The main window: header, live mouse, and the decision log and settings tabs.
class VisualizerWindow : public QWidget {
    Q_OBJECT

  public:
    enum class Tab { log, clicks, scroll, gestures, general };

    VisualizerWindow(AppModel& model, Navigator& navigator, QWidget* parent = nullptr);

    void select(Tab tab);
    Tab selected() const;
    MouseColumn* mouseColumn() const { return mouseColumn_; }
    DecisionLog* decisionLog() const { return log_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppModel& model_;
    MouseColumn* mouseColumn_;
    DecisionLog* log_;
    QButtonGroup* tabs_;
    QStackedWidget* pages_;
};

}  // namespace clickvane::ui
