#pragma once

// Views hold no state of their own: each reads the model in `refresh` steps,
// re-run after every change the model announces, and writes through the
// model's settings assignment so every change is saved and applied at once.

#include <QCheckBox>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <vector>

#include "app/app_model.hpp"
#include "ui/value_slider.hpp"

namespace clickvane::ui {

/// Copies the settings, lets `edit` change the copy and assigns it.
template <typename Edit>
void editSettings(AppModel& model, Edit edit) {
    Settings settings = model.settings();
    edit(settings);
    model.setSettings(settings);
}

/// `field` is a generic lambda naming one setting: `[](auto& s) -> auto& { return s.enabled; }`.
template <typename Field>
ValueSlider::Binding settingBinding(AppModel& model, Field field) {
    return {[&model, field] { return static_cast<double>(field(model.settings())); },
            [&model, field](double value) {
                editSettings(model, [&](Settings& settings) {
                    auto& stored = field(settings);
                    stored = static_cast<std::remove_reference_t<decltype(stored)>>(value);
                });
            }};
}

class BoundView : public QWidget {
    Q_OBJECT

  public:
    /// Runs every refresh step.
    void refresh();

  protected:
    explicit BoundView(AppModel& model, QWidget* parent = nullptr);

    /// Adds a step to `refresh` and runs it once now.
    void onRefresh(std::function<void()> step);

    /// A switch for one boolean setting.
    template <typename Field>
    QCheckBox* settingSwitch(const QString& title, Field field) {
        return boundSwitch(
            title, [this, field] { return field(model_.settings()); },
            [this, field](bool on) { editSettings(model_, [&](Settings& s) { field(s) = on; }); });
    }

    template <typename Field>
    ValueSlider* settingSlider(const QString& title, double lower, double upper, const char* format,
                               const QString& help, Field field) {
        auto* slider =
            new ValueSlider(title, lower, upper, format, help, settingBinding(model_, field));
        onRefresh([slider] { slider->refresh(); });
        return slider;
    }

    /// A switch showing `read` and calling `write` when the user flips it.
    QCheckBox* boundSwitch(const QString& title, std::function<bool()> read,
                           std::function<void(bool)> write);

    AppModel& model_;

  private:
    std::vector<std::function<void()>> steps_;
};

}  // namespace clickvane::ui
