#pragma once

#include <QWidget>
#include <functional>

#include "core/engine_host.hpp"

class QPainter;

namespace clickvane::ui {

/// The mouse seen from above: shell, dead-zone band, split line and every
/// finger on it. A drag anywhere on it moves the split line.
class MouseSurface : public QWidget {
    Q_OBJECT

  public:
    static constexpr int drawingWidth = 220;
    static constexpr double minSplit = 0.2;
    static constexpr double maxSplit = 0.8;

    /// Called with the new split line (already clamped) on every drag step.
    using SplitHandler = std::function<void(float)>;

    explicit MouseSurface(SplitHandler onSplit, QWidget* parent = nullptr);

    void setSnapshot(EngineHost::Snapshot snapshot);
    const EngineHost::Snapshot& snapshot() const { return snapshot_; }

    /// Draws `snapshot` into a canvas of `size`; shared with the benchmarks.
    static void paint(QPainter& painter, const EngineHost::Snapshot& snapshot, QSizeF size);
    /// The drawing's height for a sensor of `surface` at our fixed width.
    static int heightFor(SurfaceSize surface);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void dragTo(double x);

    SplitHandler onSplit_;
    EngineHost::Snapshot snapshot_;
};

}  // namespace clickvane::ui
