/*
 * Builds the tray panel and keeps it in step with the model. The constructor calls the add methods
 * in screen order; each appends to `column_`, and those whose rows change register an `onRefresh`
 * callback that fills, shows or hides them. `popUp` updates the model, measures the panel, places
 * it where the platform allows and shows it. The platform decides both placing and closing: the
 * X11 popup is moved to its anchor and closes itself, while the Wayland window is left where it
 * lands and is hidden in `changeEvent`.
 */
#include "ui/menu_view.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/shared_rows.hpp"
#include "ui/status_row.hpp"
#include "ui/style.hpp"
#include "ui/texts.hpp"

namespace clickvane::ui {

namespace {

// Tells which Qt platform plugin is in use, not which session is running: an X11 client inside a
// Wayland session gets false and is treated as a popup.
bool onWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

}  // namespace

// `column_` is created in the initialiser list because every add method appends to it.
MenuView::MenuView(AppModel& model, Navigator& navigator, QWidget* parent)
    : BoundView(model, parent), navigator_(navigator), column_(new QVBoxLayout(this)) {
    setWindowFlags(onWayland() ? Qt::Window | Qt::FramelessWindowHint
                               : Qt::Popup | Qt::FramelessWindowHint);
    setWindowTitle("Clickvane");
    setFixedWidth(panelWidth);
    column_->setContentsMargins(14, 14, 14, 14);
    column_->setSpacing(10);

    addHeader();
    addStatusRows();
    addDivider();
    addLearnRows();
    addDivider();
    addFeatureSwitches();
    addDivider();
    addButtons();
    // Rows come and go while the panel is open (an answer arriving late):
    // the panel keeps fitting them.
    onRefresh([this] {
        // A hidden panel needs no fitting, since `popUp` measures it again before showing it.
        if (isVisible()) fitHeight();
    });
}

void MenuView::addHeader() {
    auto* row = new QHBoxLayout;
    auto* title = new QLabel("Clickvane");
    title->setFont(Fonts::headline());
    row->addWidget(title);
    row->addStretch(1);
    QCheckBox* master = settingSwitch(
        {}, [](auto& s) -> auto& { return s.enabled; });
    master->setObjectName("masterSwitch");
    // The text names the present state, while the tooltip and accessible name say what a click
    // would do: "On" goes with "Pause Clickvane".
    onRefresh([this, master] {
        const bool enabled = model_.settings().enabled;
        master->setText(enabled ? "On" : "Paused");
        const QString action = enabled ? "Pause Clickvane" : "Resume Clickvane";
        master->setToolTip(action);
        master->setAccessibleName(action);
    });
    row->addWidget(master);
    column_->addLayout(row);
}

void MenuView::addStatusRows() {
    auto* mouse = new StatusRow;
    auto* battery = new StatusRow;
    auto* error = new StatusRow;
    auto* tap = new StatusRow;
    battery->setObjectName("batteryRow");
    error->setObjectName("errorRow");
    tap->setObjectName("tapRow");

    // The warning, the button and the outcome share one container, so a single `setVisible` shows
    // or hides them together.
    auto* permission = new QWidget;
    permission->setObjectName("permissionGroup");
    auto* permissionColumn = new QVBoxLayout(permission);
    permissionColumn->setContentsMargins(0, 0, 0, 0);
    permissionColumn->setSpacing(4);
    permissionColumn->addWidget(new StatusRow(false, Texts::inputAccessNeeded));
    auto* grant = new QPushButton(Texts::grantInputAccess);
    grant->setObjectName("grantButton");
    connect(grant, &QPushButton::clicked, this, [this] { model_.requestAccessibility(); });
    permissionColumn->addWidget(grant, 0, Qt::AlignLeft);
    auto* outcome = noteLabel({});
    outcome->setObjectName("accessOutcome");
    permissionColumn->addWidget(outcome);

    auto* conflicts = new StatusRow;
    conflicts->setObjectName("conflictsRow");
    conflicts->setHelp(conflictsHelp);

    // This order is the order on screen. The casts are needed because a braced list in a range-for
    // must hold a single type.
    for (QWidget* row : {static_cast<QWidget*>(mouse), static_cast<QWidget*>(battery),
                         static_cast<QWidget*>(error), static_cast<QWidget*>(tap), permission,
                         static_cast<QWidget*>(conflicts)}) {
        column_->addWidget(row);
    }

    onRefresh([this, mouse, battery, error, tap, permission, grant, outcome, conflicts] {
        const AppModel& m = model_;
        // Another holder of the mouse comes first: while the list is not empty, the row names it
        // whatever `mouseConnected` says.
        if (!m.mouseHeldBy().empty()) {
            mouse->set(false, heldByText(m.mouseHeldBy()));
        } else {
            mouse->set(m.mouseConnected(),
                       m.mouseConnected() ? "Magic Mouse connected" : "Magic Mouse not connected");
        }

        battery->setVisible(m.battery().has_value());
        if (m.battery()) {
            const int64_t percent = m.battery()->percent;
            battery->set(!batteryLow(m, percent), QStringLiteral("Battery %1%").arg(percent));
        }

        error->setVisible(m.multitouchError().has_value());
        if (m.multitouchError()) error->set(false, QString::fromStdString(*m.multitouchError()));

        // Without access there is no tap state worth showing, so the tap row and the permission
        // group take turns.
        tap->setVisible(m.accessibilityGranted());
        permission->setVisible(!m.accessibilityGranted());
        // Stays disabled while a request runs, so a second click can't start another.
        grant->setEnabled(!m.accessRequest().running);
        outcome->setText(accessRequestText(m.accessRequest()));
        outcome->setVisible(!outcome->text().isEmpty());
        // A stopped tap counts against the row only while correction is enabled; after a pause by
        // the master switch the row keeps its good state.
        tap->set(m.tapRunning() || !m.settings().enabled,
                 m.tapRunning() ? "Click correction active" : "Paused");

        conflicts->setVisible(!m.conflictingApps().empty());
        conflicts->set(false, conflictsText(m.conflictingApps()));
    });
}

void MenuView::addLearnRows() {
    auto* learn = new QPushButton;
    // The icon is drawn in the button's own text colour so that it matches the label beside it.
    learn->setIcon(
        QIcon(svgPixmap("graduationcap", 16, learn->palette().color(QPalette::ButtonText))));
    learn->setObjectName("learnButton");
    connect(learn, &QPushButton::clicked, this, [this] {
        // A visible popup holds mouse and keyboard input, so it goes away before another window
        // opens.
        hide();
        openLearnMode(model_, navigator_);
    });
    column_->addWidget(learn, 0, Qt::AlignLeft);

    QCheckBox* useModel = settingSwitch(
        {}, [](auto& s) -> auto& { return s.click.classifier.useModel; });
    useModel->setObjectName("useModelSwitch");
    column_->addWidget(useModel);

    onRefresh([this, learn, useModel] {
        // Only a session that is collecting clicks counts as running here; a learning run has no
        // prompt.
        learn->setText(model_.trainingPrompt() ? "Learn mode (running)" : "Learn mode…");
        const auto clicks = modelClicks(model_);
        useModel->setVisible(clicks.has_value());
        if (clicks) useModel->setText(useModelTitle(*clicks));
    });
}

void MenuView::addFeatureSwitches() {
    column_->addWidget(settingSwitch(
        "Correct left/right clicks", [](auto& s) -> auto& { return s.click.enabled; }));
    column_->addWidget(settingSwitch(
        "Scroll tweaks", [](auto& s) -> auto& { return s.scroll.enabled; }));
    column_->addWidget(settingSwitch(
        "Custom gestures", [](auto& s) -> auto& { return s.gestures.enabled; }));
}

void MenuView::addButtons() {
    // Linux packages are updated by the package manager: there is no updater,
    // so "Send Feedback…" stands alone.
    auto* feedback = new QPushButton("Send Feedback…");
    connect(feedback, &QPushButton::clicked, this, [this] { model_.sendFeedback(); });
    column_->addWidget(feedback, 0, Qt::AlignLeft);

    auto* bottom = new QHBoxLayout;
    auto* open = new QPushButton("Open Clickvane");
    open->setObjectName("openButton");
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, [this] {
        hide();
        navigator_.open(WindowId::visualizer);
    });
    auto* quit = new QPushButton("Quit");
    connect(quit, &QPushButton::clicked, this, [this] { navigator_.quit(); });
    bottom->addWidget(open);
    bottom->addStretch(1);
    bottom->addWidget(quit);
    column_->addLayout(bottom);
}

void MenuView::addDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column_->addWidget(line);
}

void MenuView::popUp(QRect anchor) {
    // The board is made current before it is measured: a row the refresh
    // hides must not leave its height behind.
    model_.refreshStatus();
    model_.refreshBattery();
    model_.detectConflicts();
    fitHeight();
    if (!onWayland()) {
        // Keep the whole panel on the screen the anchor is on.
        const QScreen* screen = QGuiApplication::screenAt(anchor.center());
        // If the anchor's centre is on no screen, the area becomes a panel-sized box at the
        // anchor, so both limits below fall on the anchor's top left corner and the panel goes
        // there.
        const QRect area = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), size());
        // The furthest corner at which the whole panel still fits. The sums use x plus width
        // because `QRect::right()` lies one pixel short of the edge.
        const int lastLeft = area.x() + area.width() - panelWidth;
        const int lastTop = area.y() + area.height() - height();
        // Centred just below the anchor at first. Take a 24 by 24 anchor at (1800, 1050), a free
        // area of 1920 by 1050 from the origin and a panel 400 high: the corner starts at (1661,
        // 1074), 1074 is past the last top of 650, so it flips above to 650, and x is pulled back
        // to 1620.
        QPoint corner(anchor.center().x() - panelWidth / 2, anchor.bottom() + 1);
        if (corner.y() > lastTop) corner.setY(anchor.top() - height());
        // `std::clamp` is undefined when the upper limit is below the lower one. The `max`
        // prevents that for a panel larger than the area, which then starts at its left or top
        // edge.
        corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), lastLeft)));
        corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), lastTop)));
        move(corner);
    }
    show();
    raise();
    // Activation brings the key presses handled below, and on Wayland losing it is what closes the
    // panel.
    activateWindow();
}

void MenuView::fitHeight() {
    // Rows that just changed have only asked for a new layout so far: let
    // that happen first. Wrapping rows make the height depend on the width:
    // ask for exactly it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Recomputes the layout now, so that the height asked for next reflects the rows as they are.
    layout()->activate();
    resize(panelWidth, heightForWidth(panelWidth));
}

// Return does the same as the "Open Clickvane" button, so the two have to be changed together.
// Other keys go on to the base class.
void MenuView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            hide();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            hide();
            navigator_.open(WindowId::visualizer);
            return;
        default:
            BoundView::keyPressEvent(event);
    }
}

void MenuView::changeEvent(QEvent* event) {
    // The popup closes itself on an outside click; the Wayland window closes
    // when it loses focus, as a panel should.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        onWayland()) {
        // The visibility test above keeps the loss of focus that hiding itself causes from getting
        // here again.
        hide();
    }
    BoundView::changeEvent(event);
}

}  // namespace clickvane::ui
