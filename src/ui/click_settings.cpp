/*
 * Builds the settings page for click correction: a switch, a fallback picker and groups of
 * sliders. Each control is tied to one field under Settings::click; a user's change is made on a
 * copy of the settings, which is assigned back to the model, and refresh steps bring the controls
 * up to date afterwards.
 */
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "ui/focused_wheel.hpp"
#include "ui/settings_tabs.hpp"
#include "ui/texts.hpp"

namespace clickvane::ui {

namespace {

QString fallbackTitle(AmbiguousFallback fallback) {
    switch (fallback) {
        case AmbiguousFallback::keepSystem:
            return Texts::keepSystemDecision;
        case AmbiguousFallback::left:
            return "Left click";
        case AmbiguousFallback::right:
            return "Right click";
    }
    // Reached just for a value that matches none of the cases.
    return {};
}

}  // namespace

ClickSettings::ClickSettings(AppModel& model, QWidget* parent) : SettingsForm(model, parent) {
    // The lambda is generic because it is applied both to the model's settings for reading and to
    // an editable copy for writing; it must return a reference, or the write would be lost.
    addRow(settingSwitch(
        "Correct left/right clicks", [](auto& s) -> auto& { return s.click.enabled; }));

    auto* fallbackRow = new QWidget;
    auto* row = new QHBoxLayout(fallbackRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel("When it's too close to call"));
    auto* fallback = new FocusedWheel<QComboBox>;
    fallback->setObjectName("fallbackPicker");
    // Rows follow the order of allAmbiguousFallbacks, which the handler below relies on to turn a
    // row index back into a choice.
    for (AmbiguousFallback choice : allAmbiguousFallbacks)
        fallback->addItem(fallbackTitle(choice));
    row->addWidget(fallback);
    row->addStretch(1);
    // activated comes from the user's choice and not from setCurrentIndex, so a refresh does not
    // write to the model.
    connect(fallback, &QComboBox::activated, this, [this](int index) {
        editSettings(model_,
                     [index](Settings& s) { s.click.fallback = allAmbiguousFallbacks.at(index); });
    });
    onRefresh([this, fallback] {
        const QSignalBlocker quiet(fallback);
        // Uses the enum's number as the row, so allAmbiguousFallbacks has to list the values in
        // numeric order from 0. Otherwise the picker would show a different choice from the one
        // stored.
        fallback->setCurrentIndex(static_cast<int>(model_.settings().click.fallback));
    });
    addRow(fallbackRow);

    addRow(settingSwitch(
        "Primary button is on the right (left-handed)",
        [](auto& s) -> auto& { return s.click.swapButtons; }));

    section("Where the halves meet");
    addRow(settingSlider(
        "Split line", 0.2, 0.8, "%.2f",
        "0.5 is the centre of the mouse. Move right if right clicks happen too "
        "easily.",
        [](auto& s) -> auto& { return s.click.classifier.splitX; }));
    // The two sides are separate fields, so the undecided band can be lopsided: a split line at
    // 0.50 with 0.10 on the left and 0.05 on the right spans about 0.40 to 0.55.
    addRow(settingSlider(
        "Dead zone, left side", 0, 0.25, "%.2f",
        "Presses this far left of the split line are still too close to call.",
        [](auto& s) -> auto& { return s.click.classifier.deadZoneLeft; }));
    addRow(settingSlider(
        "Dead zone, right side", 0, 0.25, "%.2f",
        "Presses this far right of the split line are still too close to call.",
        [](auto& s) -> auto& { return s.click.classifier.deadZoneRight; }));

    section("Resting fingers");
    addRow(settingSlider(
        "Resting after", 0.1, 1.0, "%.2f s",
        "A finger that stays still this long counts as resting.",
        [](auto& s) -> auto& { return s.click.tracker.restMinDuration; }));
    addRow(settingSlider(
        "Still means within", 0.5, 5.0, "%.1f mm", "How far a resting finger may wobble.",
        [](auto& s) -> auto& { return s.click.tracker.restMaxTravel; }));
    // Unlike the two sliders above, which set tracker fields, this one belongs to the classifier.
    addRow(settingSlider(
        "Resting penalty", 0, 1, "%.2f",
        "How strongly resting fingers are ruled out as the pressing finger.",
        [](auto& s) -> auto& { return s.click.classifier.restingPenalty; }));

    section("Finding the pressing finger");
    addRow(settingSlider(
        "Press window", 0.04, 0.3, "%.2f s",
        "How far back to look for a fingertip flattening under pressure.",
        [](auto& s) -> auto& { return s.click.classifier.pressWindow; }));
    addRow(settingSlider(
        "Size-growth weight", 0, 3, "%.2f", "Weight of the fingertip-flattening signal.",
        [](auto& s) -> auto& { return s.click.classifier.growthWeight; }));
    addRow(settingSlider(
        "New-finger bonus", 0, 1, "%.2f", "Bonus for a finger that just landed.",
        [](auto& s) -> auto& { return s.click.classifier.recencyBonus; }));
    addRow(settingSlider(
        "Required margin", 0, 1, "%.2f",
        "How clearly one finger must win before the click is changed.",
        [](auto& s) -> auto& { return s.click.classifier.minMargin; }));

    endSection();
    // Replaces just the click part with its defaults, including the fallback and the swapped
    // buttons; gesture and battery settings stay as they are.
    addButton("Reset click settings",
              [this] { editSettings(model_, [](Settings& s) { s.click = Settings::Click(); }); });
}

}  // namespace clickvane::ui
