#pragma once

#include "ui/bound_view.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace clickvane::ui {

class ClickPad;
class StatusRow;

/// Learn mode: what to do, the side to click, the counts, and after a session
/// the training report.
class RecorderView : public BoundView {
    Q_OBJECT

  public:
    explicit RecorderView(AppModel& model, QWidget* parent = nullptr);

    ClickPad* pad() const { return pad_; }
    QString countsText() const;
    QString feedbackText() const;
    QString reportText() const;

  private:
    QWidget* trainingControls();
    QWidget* idleControls();
    /// While a training run works: a busy indicator and Cancel.
    QWidget* busyRow();
    void addReport(QVBoxLayout* column);

    ClickPad* pad_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* feedback_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
};

/// The "Learn Mode" window around `RecorderView`.
class LearnWindow : public QWidget {
    Q_OBJECT

  public:
    explicit LearnWindow(AppModel& model, QWidget* parent = nullptr);

    RecorderView* recorder() const { return recorder_; }

  private:
    RecorderView* recorder_;
};

}  // namespace clickvane::ui
