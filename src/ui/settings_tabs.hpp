#pragma once

// The four settings forms of the main window. Every control is bound to one
// setting or model field; the forms keep nothing of their own.

#include "ui/bound_view.hpp"

class QFormLayout;
class QGroupBox;
class QVBoxLayout;
class QPushButton;

namespace clickvane::ui {

/// A form of grouped sections, the layout all four tabs share.
class SettingsForm : public BoundView {
    Q_OBJECT

  protected:
    explicit SettingsForm(AppModel& model, QWidget* parent = nullptr);

    /// Starts a titled section; later rows go into it.
    void section(const QString& title);
    /// Later rows go below the sections again.
    void endSection();
    void addRow(QWidget* widget);
    /// A button that runs `action`.
    QPushButton* addButton(const QString& title, std::function<void()> action);

  private:
    QVBoxLayout* column_;
    QVBoxLayout* current_;
};

class ClickSettings : public SettingsForm {
    Q_OBJECT

  public:
    explicit ClickSettings(AppModel& model, QWidget* parent = nullptr);
};

class ScrollSettings : public SettingsForm {
    Q_OBJECT

  public:
    explicit ScrollSettings(AppModel& model, QWidget* parent = nullptr);
};

class GestureSettings : public SettingsForm {
    Q_OBJECT

  public:
    explicit GestureSettings(AppModel& model, QWidget* parent = nullptr);

  private:
    void addActionRow(const SwipeGesture& swipe);
};

class GeneralSettings : public SettingsForm {
    Q_OBJECT

  public:
    explicit GeneralSettings(AppModel& model, QWidget* parent = nullptr);

  private:
    void addThresholdStepper(const QString& prefix, const QString& suffix, int64_t lower,
                             int64_t upper, int64_t step, int64_t& (*field)(Settings&));
    void addNotificationRow();
    void addPermissionRows();
};

/// "2-finger swipe left" → "2-finger Swipe Left": each word capitalized.
QString swipeTitle(const SwipeGesture& swipe);

}  // namespace clickvane::ui
