/*
 * Builds the gesture settings page, with one row for each pairing of finger count and swipe
 * direction. A row's picker offers the preset actions and its recorder takes a custom shortcut;
 * both store the result in the settings under the swipe's description. The refresh step then looks
 * that entry up again and rebuilds the picker's choices, so a recorded shortcut appears in the
 * picker too.
 */
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/focused_wheel.hpp"
#include "ui/settings_tabs.hpp"
#include "ui/shortcut_recorder.hpp"
#include "ui/style.hpp"
#include "ui/texts.hpp"

namespace clickvane::ui {

namespace {

constexpr int64_t kFingerCounts[] = {2, 3};

// A swipe with no entry gets a default-constructed action, and the lookup does not add one to the
// map.
GestureAction actionFor(const Settings& settings, const std::string& swipe) {
    const auto& actions = settings.gestures.actions;
    const auto entry = actions.find(swipe);
    return entry == actions.end() ? GestureAction() : entry->second;
}

void storeAction(AppModel& model, const std::string& swipe, const GestureAction& action) {
    // An explicit entry even for "none": the document says what the user chose.
    editSettings(model, [&](Settings& s) { s.gestures.actions[swipe] = action; });
}

/// Fills `picker` with the presets, plus the current action when it is none of them.
void showChoices(QComboBox* picker, const GestureAction& current) {
    const auto& presets = GestureAction::presets();
    const QSignalBlocker quiet(picker);
    // Rebuilt on every refresh, because the extra choice comes and goes with the current action.
    picker->clear();
    for (const GestureAction& preset : presets)
        picker->addItem(QString::fromStdString(preset.title()));
    const auto found = std::find(presets.begin(), presets.end(), current);
    // A recorded shortcut that matches no preset goes after the last one: with 10 presets it gets
    // index 10. Once a preset is chosen, the next refresh leaves the extra choice out.
    if (found == presets.end()) {
        picker->addItem(QString::fromStdString(current.title()));
        picker->setCurrentIndex(picker->count() - 1);
    } else {
        picker->setCurrentIndex(static_cast<int>(found - presets.begin()));
    }
}

}  // namespace

// Makes a label from the description by capitalizing each word, so "swipe LEFT" would become
// "Swipe Left". Two spaces in a row yield an empty word, which has no first letter to change.
QString swipeTitle(const SwipeGesture& swipe) {
    QStringList words = QString::fromStdString(swipe.description()).split(' ');
    for (QString& word : words) {
        word = word.toLower();
        if (!word.isEmpty()) word[0] = word[0].toUpper();
    }
    return words.join(' ');
}

GestureSettings::GestureSettings(AppModel& model, QWidget* parent) : SettingsForm(model, parent) {
    addRow(settingSwitch(
        "Enable custom gestures", [](auto& s) -> auto& { return s.gestures.enabled; }));
    addRow(noteLabel(Texts::gesturesNote));

    section("Actions");
    // Lists every direction for two fingers, then every direction for three.
    for (int64_t fingers : kFingerCounts) {
        for (SwipeDirection direction : allSwipeDirections)
            addActionRow(SwipeGesture{fingers, direction});
    }

    section("Sensitivity");
    addRow(settingSlider(
        "Swipe distance", 5, 30, "%.0f mm", "How far fingers must travel together.",
        [](auto& s) -> auto& { return s.gestures.recognizer.minDistance; }));
    addRow(settingSlider(
        "Swipe time limit", 0.2, 1.5, "%.2f s", "Slower movements are not swipes.",
        [](auto& s) -> auto& { return s.gestures.recognizer.maxDuration; }));
}

void GestureSettings::addActionRow(const SwipeGesture& swipe) {
    // This unformatted description, not the label, is the key in the actions map. If its wording
    // changed, actions already saved under the old key would no longer be found.
    const std::string name = swipe.description();
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(swipeTitle(swipe));
    label->setMinimumWidth(150);
    row->addWidget(label);

    auto* picker = new FocusedWheel<QComboBox>;
    picker->setObjectName(QString::fromStdString("picker " + name));
    picker->setMinimumWidth(190);
    row->addWidget(picker);
    auto* recorder = new ShortcutRecorder;
    recorder->setObjectName(QString::fromStdString("recorder " + name));
    row->addWidget(recorder);
    row->addStretch(1);
    addRow(holder);

    // Captures name by value, since the handler runs long after this function has returned.
    // activated follows a user's choice, so rebuilding the list does not store anything.
    connect(picker, &QComboBox::activated, this, [this, name](int index) {
        const auto& presets = GestureAction::presets();
        // The extra last choice is the current action itself: choosing it changes nothing.
        if (index < 0 || index >= static_cast<int>(presets.size())) return;
        // The index is valid here because showChoices adds the presets first and in this same
        // order.
        storeAction(model_, name, presets[index]);
    });
    // Stores the shortcut in the same entry the picker writes, so whichever was used last wins.
    connect(recorder, &ShortcutRecorder::recorded, this,
            [this, name](uint16_t keyCode, uint64_t modifiers) {
                storeAction(model_, name, GestureAction::shortcut(keyCode, modifiers));
            });
    // Also runs right away, which gives the new picker its first choices.
    onRefresh([this, picker, name] { showChoices(picker, actionFor(model_.settings(), name)); });
}

}  // namespace clickvane::ui
