/*
 * Builds the scroll tab entirely in its constructor, so the order of the calls is the order of the
 * rows on screen. Each row gets a generic lambda that returns a reference to one field of the
 * settings; taking auto& lets the same lambda work on const and mutable Settings.
 */
#include "ui/settings_tabs.hpp"

namespace clickvane::ui {

ScrollSettings::ScrollSettings(AppModel& model, QWidget* parent) : SettingsForm(model, parent) {
    addRow(settingSwitch(
        "Enable scroll tweaks", [](auto& s) -> auto& { return s.scroll.enabled; }));

    section("Accidental scrolling");
    addRow(settingSwitch(
        "Ignore small movements of resting fingers",
        [](auto& s) -> auto& { return s.scroll.filter.suppressRestingDrift; }));
    addRow(settingSlider(
        "Start scrolling after", 0.5, 8.0, "%.1f mm",
        "A finger must move this far before scrolling starts.",
        [](auto& s) -> auto& { return s.scroll.filter.startThreshold; }));
    addRow(settingSwitch(
        "Don't scroll while the mouse is clicked",
        [](auto& s) -> auto& { return s.scroll.filter.suppressWhileButtonDown; }));
    addRow(settingSwitch(
        "Don't scroll during custom multi-finger swipes",
        [](auto& s) -> auto& { return s.scroll.filter.suppressDuringSwipes; }));

    section("Feel");
    addRow(settingSlider(
        "Speed", 0.25, 4.0, "%.2fx", "Multiplies scroll distance.",
        [](auto& s) -> auto& { return s.scroll.filter.speed; }));
    addRow(settingSlider(
        "Acceleration", 1.0, 2.0, "%.2f",
        "1 is linear; higher values make fast flicks travel further.",
        [](auto& s) -> auto& { return s.scroll.filter.acceleration; }));
    addRow(settingSlider(
        "Inertia", 0, 1.5, "%.2fx", "0 turns momentum scrolling off.",
        [](auto& s) -> auto& { return s.scroll.filter.momentum; }));

    // Without this the button would land inside the "Feel" box, because addRow() follows the
    // current section.
    endSection();
    // Assigning a fresh Scroll puts the whole group back to its defaults, the enable switch
    // included.
    addButton("Reset scroll settings",
              [this] { editSettings(model_, [](Settings& s) { s.scroll = Settings::Scroll(); }); });
}

}  // namespace clickvane::ui
