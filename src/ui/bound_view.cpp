/*
 * Keeps widgets in step with the model by running a list of stored refresh steps. A user's flip
 * goes through the write callback into the model, whose change signal then runs the steps again.
 */
#include "ui/bound_view.hpp"

#include <QCheckBox>
#include <QSignalBlocker>

namespace clickvane::ui {

BoundView::BoundView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Every announced change redraws the whole view: a handful of widgets,
    // cheaper than tracking which field each one reads.
    for (auto changed : {&AppModel::settingsChanged, &AppModel::accessibilityGrantedChanged,
                         &AppModel::tapRunningChanged, &AppModel::multitouchErrorChanged,
                         &AppModel::mouseConnectedChanged, &AppModel::batteryChanged,
                         &AppModel::conflictingAppsChanged, &AppModel::launchAtLoginChanged,
                         &AppModel::recordingLabelChanged, &AppModel::recordingURLChanged,
                         &AppModel::trainingPromptChanged, &AppModel::trainingCountsChanged,
                         &AppModel::lastTrainingClickChanged, &AppModel::trainingReportChanged,
                         &AppModel::notificationsAllowedChanged, &AppModel::isTrainingChanged,
                         &AppModel::mouseHeldByChanged, &AppModel::accessRequestChanged}) {
        connect(&model, changed, this, &BoundView::refresh);
    }
}

void BoundView::refresh() {
    // Steps run in the order they were added. A step must not call onRefresh, because growing
    // steps_ would invalidate this loop's iterators.
    for (const auto& step : steps_)
        step();
}

void BoundView::onRefresh(std::function<void()> step) {
    // Runs first so that the widget shows the model's value before any signal arrives.
    step();
    steps_.push_back(std::move(step));
}

QCheckBox* BoundView::boundSwitch(const QString& title, std::function<bool()> read,
                                  std::function<void(bool)> write) {
    // Created without a parent; the caller hands it to a layout.
    auto* box = new QCheckBox(title);
    connect(box, &QCheckBox::toggled, this, [write = std::move(write)](bool on) { write(on); });
    onRefresh([box, read = std::move(read)] {
        // Without the blocker, setChecked would emit toggled and write the value just read back
        // into the model.
        const QSignalBlocker quiet(box);
        box->setChecked(read());
    });
    return box;
}

}  // namespace clickvane::ui
