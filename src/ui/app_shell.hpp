#pragma once

#include <QObject>
#include <memory>

#include "app/app_model.hpp"
#include "ui/navigator.hpp"

namespace clickvane::ui {

class LearnWindow;
class TrayItem;
class VisualizerWindow;

/// The application's face: the tray item and the two windows, each made once
/// and raised when asked for again.
class AppShell : public QObject, public Navigator {
    Q_OBJECT

  public:
    enum class Tray { wanted, none };

    AppShell(AppModel& model, Tray tray, QObject* parent = nullptr);
    ~AppShell() override;

    void open(WindowId window) override;
    void quit() override;

    /// Made on first use.
    VisualizerWindow& visualizer();
    LearnWindow& learn();

  private:
    AppModel& model_;
    std::unique_ptr<VisualizerWindow> visualizer_;
    std::unique_ptr<LearnWindow> learn_;
    std::unique_ptr<TrayItem> tray_;
};

}  // namespace clickvane::ui
