/*
 * Builds the general settings page: login start, battery warnings, notifications, input access,
 * feedback and a full reset. Values held in Settings are edited on a copy and assigned back, while
 * login start, notifications and access go through their own model calls. Refresh steps decide
 * which rows show, so the page follows changes in permissions while it is open.
 */
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/support_email.hpp"
#include "ui/settings_tabs.hpp"
#include "ui/shared_rows.hpp"
#include "ui/status_row.hpp"
#include "ui/style.hpp"
#include "ui/texts.hpp"

namespace clickvane::ui {

namespace {

/// The desktop's own notification settings page, where we know one:
/// program and arguments, started without a shell.
std::optional<std::pair<QString, QStringList>> notificationSettingsCommand() {
    // The variable can hold a colon-separated list, such as "ubuntu:GNOME", so the name is
    // searched for rather than compared whole.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.contains("GNOME", Qt::CaseInsensitive))
        return std::pair{QString("gnome-control-center"), QStringList{"notifications"}};
    if (desktop.contains("KDE", Qt::CaseInsensitive))
        return std::pair{QString("systemsettings"), QStringList{"kcm_notifications"}};
    return std::nullopt;
}

// The layout makes the holder the parent of the widgets; the holder itself has no parent until the
// caller adds it to the form.
QWidget* rowOf(std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch(1);
    return holder;
}

}  // namespace

GeneralSettings::GeneralSettings(AppModel& model, QWidget* parent) : SettingsForm(model, parent) {
    // Login start is not a field of Settings, so it needs its own read and write functions instead
    // of settingSwitch.
    QCheckBox* login = boundSwitch(
        "Launch at login", [this] { return model_.launchAtLogin(); },
        [this](bool on) { model_.setLaunchAtLogin(on); });
    login->setObjectName("launchAtLogin");
    addRow(login);

    section("Battery");
    addRow(settingSwitch(
        Texts::showBatteryInTray, [](auto& s) -> auto& { return s.battery.showInMenuBar; }));
    addThresholdStepper("Warn at ", "% or below", 5, 50, 5,
                        [](Settings& s) -> int64_t& { return s.battery.lowThreshold; });
    addThresholdStepper("Urgent warning below ", "%", 1, 20, 1,
                        [](Settings& s) -> int64_t& { return s.battery.criticalThreshold; });
    addNotificationRow();

    section("Permissions");
    addPermissionRows();

    section("Support");
    addButton("Send Feedback…", [this] { model_.sendFeedback(); });
    // Passes the address with its explicit length, so no terminating zero is needed.
    addRow(
        noteLabel(QStringLiteral("Opens an email to %1%2")
                      .arg(QString::fromUtf8(SupportEmail::address.data(),
                                             static_cast<qsizetype>(SupportEmail::address.size())),
                           Texts::feedbackNoteAfterAddress)));

    endSection();
    // Assigns a default-constructed Settings, so clicks and gestures are reset along with this
    // page's battery values.
    addButton("Reset all settings", [this] { model_.setSettings(Settings()); });
}

// field is a plain function pointer, which lambdas without captures convert to. It takes a mutable
// Settings, so the same accessor serves both the edit and the display.
void GeneralSettings::addThresholdStepper(const QString& prefix, const QString& suffix,
                                          int64_t lower, int64_t upper, int64_t step,
                                          int64_t& (*field)(Settings&)) {
    auto* title = new QLabel;
    auto* down = new QToolButton;
    auto* up = new QToolButton;
    down->setText("−");
    up->setText("+");
    down->setAccessibleName(prefix + "less");
    up->setAccessibleName(prefix + "more");
    // Room for the widest value in range, so the buttons stay where they are
    // when the value gains a digit.
    const QString widest = QString(QString::number(upper).size(), '0');
    // Measures the text with zeros for digits: an upper limit of 50 gives "Warn at 00% or below".
    // One average character is added as slack.
    const QFontMetrics metrics = title->fontMetrics();
    title->setMinimumWidth(metrics.horizontalAdvance(prefix + widest + suffix) +
                           metrics.averageCharWidth());
    addRow(rowOf({title, down, up}));

    // A value outside the range (only from an edited document) is shown as it
    // is; one step brings it back inside.
    auto stepBy = [this, field, lower, upper](int64_t delta) {
        // Adds first and clamps after: with a range of 5 to 50 and a step of 5, 48 goes up to 50
        // and 80 goes down to 50, not 75. Values are not rounded to multiples of the step, so 47
        // goes down to 42.
        editSettings(model_, [&](Settings& s) {
            int64_t& value = field(s);
            value = std::clamp(value + delta, lower, upper);
        });
    };
    connect(down, &QToolButton::clicked, this, [stepBy, step] { stepBy(-step); });
    connect(up, &QToolButton::clicked, this, [stepBy, step] { stepBy(step); });
    onRefresh([this, title, down, up, field, prefix, suffix, lower, upper] {
        // A copy, because field cannot take the model's const settings.
        Settings settings = model_.settings();
        const int64_t value = field(settings);
        title->setText(prefix + QString::number(value) + suffix);
        // Each button is disabled at its own limit. A value of 80 above a limit of 50 leaves just
        // the minus button usable, the one that leads back into range.
        down->setEnabled(value > lower);
        up->setEnabled(value < upper);
    });
}

// Adds both states of the page at once: a notice with a button to the desktop's settings, and a
// test button. The refresh step shows one or the other.
void GeneralSettings::addNotificationRow() {
    auto* off = new StatusRow(false, "Notifications are turned off for Clickvane");
    off->setObjectName("notificationsOff");
    addRow(off);
    const auto command = notificationSettingsCommand();
    // Where no settings program is known the button still appears, but disabled and with a tooltip
    // that says why.
    QPushButton* open = addButton(Texts::openNotificationSettings, [command] {
        // Detached, so the settings program does not end with this application.
        if (command) QProcess::startDetached(command->first, command->second);
    });
    open->setEnabled(command.has_value());
    if (!command) open->setToolTip(Texts::noNotificationSettings);
    QPushButton* test =
        addButton("Send test notification", [this] { model_.sendTestNotification(); });
    test->setObjectName("testNotification");
    onRefresh([this, off, open, test] {
        const bool refused = model_.notificationsAllowed() == false;
        off->setVisible(refused);
        // Hides the widget around the button, so that no empty row stays behind in the form.
        open->parentWidget()->setVisible(refused);
        test->parentWidget()->setVisible(!refused);
    });
}

void GeneralSettings::addPermissionRows() {
    auto* access = new StatusRow;
    access->setObjectName("accessRow");
    addRow(access);
    QPushButton* grant =
        addButton(Texts::grantInputAccess, [this] { model_.requestAccessibility(); });
    auto* outcome = noteLabel({});
    outcome->setObjectName("accessOutcome");
    addRow(outcome);
    addRow(noteLabel(Texts::pausedNote));
    onRefresh([this, access, grant, outcome] {
        const bool granted = model_.accessibilityGranted();
        access->set(granted, granted ? Texts::inputAccessGranted : Texts::inputAccessNotGranted);
        grant->parentWidget()->setVisible(!granted);
        // Disabled while a request is running, so that a second one cannot be started from here.
        grant->setEnabled(!model_.accessRequest().running);
        outcome->setText(accessRequestText(model_.accessRequest()));
        // Depends on the text set just before, so the order matters. The outcome disappears once
        // access is granted, and an empty one takes no room.
        outcome->setVisible(!granted && !outcome->text().isEmpty());
    });
}

}  // namespace clickvane::ui
