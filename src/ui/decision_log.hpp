#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "core/engine_host.hpp"

class QTimer;

namespace clickvane::ui {

/// The engine's decision log, oldest line at the top, refreshed ten times a
/// second while it is on screen.
class DecisionLog : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit DecisionLog(const EngineHost& host, QWidget* parent = nullptr);

    /// Takes one snapshot and shows its log.
    void refresh();
    /// Shows `lines`; does nothing when they are what is already shown.
    void showLines(const std::vector<std::string>& lines);
    int lineCount() const { return static_cast<int>(shown_.size()); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    const EngineHost& host_;
    QTimer* timer_;
    std::vector<std::string> shown_;
};

}  // namespace clickvane::ui
