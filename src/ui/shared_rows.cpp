/*
 * Turns model state into the wording that several views show, and holds the one action they share,
 * starting learn mode. Nothing is cached: each call reads its arguments or the model afresh.
 */
#include "ui/shared_rows.hpp"

#include "ui/texts.hpp"

namespace clickvane::ui {

QString conflictsText(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return "Also running: " + list.join(", ");
}

QString heldByText(const std::vector<std::string>& holders) {
    QStringList list;
    for (const std::string& name : holders)
        list << QString::fromStdString(name);
    // An empty list still gives a full sentence, ending in "another program".
    return "Magic Mouse held by " + (list.isEmpty() ? "another program" : list.join(", "));
}

std::optional<int64_t> modelClicks(const AppModel& model) {
    const auto& stored = model.settings().click.classifier.model;
    if (!stored) return std::nullopt;
    return stored->trainedOn;
}

QString useModelTitle(int64_t trainedOn) {
    return QStringLiteral("Use what it learned (%1 clicks)").arg(trainedOn);
}

void openLearnMode(AppModel& model, Navigator& navigator) {
    navigator.open(WindowId::learn);
    // The window opens either way; only the start depends on there being no prompt yet.
    if (!model.trainingPrompt()) model.startTraining();
}

QString accessRequestText(const AccessRequest& request) {
    return request.running ? Texts::waitingForPasswordDialog
                           : QString::fromStdString(request.outcome);
}

bool batteryLow(const AppModel& model, int64_t percent) {
    // The threshold itself counts as low: with 20 set, 20 is low and 21 is not.
    return percent <= model.settings().battery.lowThreshold;
}

}  // namespace clickvane::ui
