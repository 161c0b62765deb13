/*
 * Builds the main window from a header row, a column with the live mouse drawing, and a picker
 * that switches between the decision log and four settings forms. The header pulls model state
 * into its widgets through refresh callbacks and sends edits back with editSettings or calls on
 * the model. The mouse column works differently: while it is visible, a timer takes a snapshot
 * from the engine host for each frame. Picker button ids, page indexes and the Tab enumerators
 * share one numbering, so their order has to change together.
 */
#include "ui/visualizer_window.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/decision_log.hpp"
#include "ui/legend.hpp"
#include "ui/mouse_surface.hpp"
#include "ui/settings_tabs.hpp"
#include "ui/shared_rows.hpp"
#include "ui/status_row.hpp"
#include "ui/style.hpp"
#include "ui/texts.hpp"

namespace clickvane::ui {

namespace {

// At most 60 redraws a second: a little over 1/60 s between frames.
constexpr int kFrameIntervalMs = 17;

QWidget* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

/// Forms are taller than the window: they scroll, at their natural height.
QWidget* scrolling(QWidget* form) {
    // The scroll area takes ownership of the form. Because it is resizable, the form follows the
    // width of the viewport, so the horizontal bar can stay off and only the height scrolls.
    auto* area = new QScrollArea;
    area->setWidget(form);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

}  // namespace

// Widgets whose text or visibility depends on the model stay local to the constructor and are
// captured by the refresh callbacks. Their pointers remain valid because adding them to the bar's
// layout makes them its children.
HeaderBar::HeaderBar(AppModel& model, Navigator& navigator, QWidget* parent)
    : BoundView(model, parent), navigator_(navigator) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);

    auto* icon = new QLabel;
    icon->setPixmap(svgPixmap("app-icon", 28));
    icon->setAccessibleName({});
    row->addWidget(icon);

    // The switch starts without a label, which the refresh callback below supplies. The generic
    // lambda returns a reference into whatever settings object it is given, so the same one works
    // for a const and a mutable object.
    QCheckBox* master = settingSwitch(
        {}, [](auto& s) -> auto& { return s.enabled; });
    master->setObjectName("masterSwitch");
    master->setFont(Fonts::headline());
    master->setToolTip("Pause or resume Clickvane");
    onRefresh([this, master] { master->setText(model_.settings().enabled ? "On" : "Paused"); });
    row->addWidget(master);

    // Header rows stay on one line so the window does not jump: the short
    // ones keep their width, the open-ended ones give way with "…".
    auto* mouse = new StatusRow;
    mouse->setObjectName("mouseRow");
    auto* battery = new StatusRow;
    battery->setObjectName("batteryRow");
    for (StatusRow* fixed : {mouse, battery}) {
        fixed->setSingleLine(true);
        fixed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* grant = new QPushButton(Texts::grantInputAccess);
    grant->setObjectName("grantButton");
    connect(grant, &QPushButton::clicked, this, [this] { model_.requestAccessibility(); });
    auto* conflicts = new StatusRow;
    conflicts->setObjectName("conflictsRow");
    conflicts->setHelp(conflictsHelp);
    auto* error = new StatusRow;
    error->setObjectName("errorRow");
    for (StatusRow* open : {conflicts, error})
        open->setSingleLine(true);
    // The casts give the braced list a single element type. Without them the mix of StatusRow and
    // QPushButton pointers would not compile in a range-based for.
    for (QWidget* item : {static_cast<QWidget*>(mouse), static_cast<QWidget*>(battery),
                          static_cast<QWidget*>(grant), static_cast<QWidget*>(conflicts),
                          static_cast<QWidget*>(error)}) {
        row->addWidget(item, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, which pushes the model switch and the learn button to the
    // right edge.
    row->addStretch(1);

    auto* useModel = boundSwitch(
        {}, [this] { return model_.settings().click.classifier.useModel; },
        [this](bool on) {
            editSettings(model_, [on](Settings& s) { s.click.classifier.useModel = on; });
        });
    useModel->setObjectName("useModelSwitch");
    row->addWidget(useModel);

    auto* learn = new QPushButton(QIcon(svgPixmap("graduationcap", 16, Qt::white)), {});
    learn->setObjectName("learnButton");
    learn->setStyleSheet(
        "QPushButton { background: #007aff; color: white; border-radius: 6px; padding: 5px 12px; }"
        "QPushButton:pressed { background: #0062cc; }");
    connect(learn, &QPushButton::clicked, this, [this] { openLearnMode(model_, navigator_); });
    row->addWidget(learn);

    // Rewrites the header from the model's state. Optional values are dereferenced only after a
    // check, and a row with nothing to report is hidden, not shown empty.
    onRefresh([this, mouse, battery, grant, conflicts, error, useModel, learn] {
        const AppModel& m = model_;
        // Being held goes before being connected: a mouse that another program has grabbed can
        // still count as connected, and the plain device name would then hide the problem.
        if (!m.mouseHeldBy().empty()) {
            mouse->set(false, heldByText(m.mouseHeldBy()));
        } else {
            mouse->set(m.mouseConnected(),
                       m.mouseConnected() ? "Magic Mouse" : "Mouse not connected");
        }
        battery->setVisible(m.battery().has_value());
        if (m.battery()) {
            const int64_t percent = m.battery()->percent;
            // The first argument is true for a good state, hence the negation. A reading of 15
            // shows as "15%".
            battery->set(!batteryLow(m, percent), QStringLiteral("%1%").arg(percent));
        }
        grant->setVisible(!m.accessibilityGranted());
        // The header has no room for a line of its own: what became of the
        // last request shows on the button.
        grant->setEnabled(!m.accessRequest().running);
        grant->setToolTip(accessRequestText(m.accessRequest()));
        conflicts->setVisible(!m.conflictingApps().empty());
        conflicts->set(false, conflictsText(m.conflictingApps()));
        error->setVisible(m.multitouchError().has_value());
        if (m.multitouchError()) error->set(false, QString::fromStdString(*m.multitouchError()));

        const auto clicks = modelClicks(m);
        // Without a click count there is no learned model to offer, so the switch disappears. With
        // 120 clicks it reads "Use what it learned (120)".
        useModel->setVisible(clicks.has_value());
        if (clicks) useModel->setText(QStringLiteral("Use what it learned (%1)").arg(*clicks));
        learn->setText(m.trainingPrompt() ? "Learn mode (running)" : "Learn mode");
    });
}

// The split line can be changed in two places, by dragging it on the surface and with the first
// slider. Both write the same splitX setting, so neither keeps a value of its own.
MouseColumn::MouseColumn(AppModel& model, QWidget* parent)
    : BoundView(model, parent),
      surface_(new MouseSurface([this](float split) {
          editSettings(model_, [split](Settings& s) { s.click.classifier.splitX = split; });
      })),
      notConnected_(new QLabel("Magic Mouse not connected")),
      frameTimer_(new QTimer(this)) {
    setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* live = new QVBoxLayout;
    live->setSpacing(8);
    live->addWidget(surface_);
    notConnected_->setObjectName("notConnected");
    makeSecondary(notConnected_);
    live->addWidget(notConnected_);
    column->addLayout(live);
    column->addWidget(new Legend);

    auto* sliders = new QVBoxLayout;
    sliders->setSpacing(6);
    // The slider takes its ends from the drawing's own limits, so both ways of moving the line
    // cover the same range.
    sliders->addWidget(settingSlider(
        "Split line", MouseSurface::minSplit, MouseSurface::maxSplit, "%.2f",
        "Or drag the yellow line on the mouse.",
        [](auto& s) -> auto& { return s.click.classifier.splitX; }));
    sliders->addWidget(settingSlider(
        "Dead zone, left", 0, 0.25, "%.2f", "Shaded band left of the line.",
        [](auto& s) -> auto& { return s.click.classifier.deadZoneLeft; }));
    sliders->addWidget(settingSlider(
        "Dead zone, right", 0, 0.25, "%.2f", Texts::deadZoneRightHelp,
        [](auto& s) -> auto& { return s.click.classifier.deadZoneRight; }));
    column->addLayout(sliders);
    column->addStretch(1);

    frameTimer_->setInterval(kFrameIntervalMs);
    connect(frameTimer_, &QTimer::timeout, this, &MouseColumn::refreshDrawing);
    // Gives the surface a snapshot and settles whether the "not connected" label is visible before
    // the column is first shown.
    refreshDrawing();
}

// Works on a local copy of the host's state, so clearing the log here leaves the host's log alone.
// The connected flag is read before the snapshot is moved away.
void MouseColumn::refreshDrawing() {
    EngineHost::Snapshot snapshot = model_.host().snapshot();
    notConnected_->setVisible(!snapshot.mouseConnected);
    snapshot.log.clear();  // the drawing needs no log; keeps the comparison cheap
    surface_->setSnapshot(std::move(snapshot));
}

void MouseColumn::showEvent(QShowEvent* event) {
    BoundView::showEvent(event);
    // The timer's first tick comes a full interval after start(), so without this call the column
    // would open on the picture from before it was hidden.
    refreshDrawing();
    frameTimer_->start();
}

void MouseColumn::hideEvent(QHideEvent* event) {
    // A hidden column takes no snapshots; showEvent starts the timer again.
    frameTimer_->stop();
    BoundView::hideEvent(event);
}

VisualizerWindow::VisualizerWindow(AppModel& model, Navigator& navigator, QWidget* parent)
    : QWidget(parent),
      model_(model),
      mouseColumn_(new MouseColumn(model)),
      log_(new DecisionLog(model.host())),
      tabs_(new QButtonGroup(this)),
      pages_(new QStackedWidget) {
    setWindowTitle("Clickvane");
    setWindowIcon(QIcon(svgPixmap("app-icon", 64)));
    setMinimumSize(860, 720);
    resize(980, 760);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new HeaderBar(model, navigator));
    column->addWidget(divider());

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // Aligned to the top, the column keeps its natural height when the window grows, while the
    // right side takes the extra space.
    row->addWidget(mouseColumn_, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(12, 12, 12, 12);
    right->setSpacing(12);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    // The index here is both the button id and the page index, and must match Tab: "Scroll" is 2,
    // as are Tab::scroll and the ScrollSettings page added below.
    const char* titles[] = {"Decision log", "Clicks", "Scroll", "Gestures", "General"};
    for (int i = 0; i < 5; ++i) {
        auto* segment = new QToolButton;
        segment->setText(titles[i]);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A button group is exclusive by default, so checking one segment unchecks the previous
        // one.
        tabs_->addButton(segment, i);
        picker->addWidget(segment);
    }
    right->addLayout(picker);

    pages_->addWidget(log_);
    pages_->addWidget(scrolling(new ClickSettings(model)));
    pages_->addWidget(scrolling(new ScrollSettings(model)));
    pages_->addWidget(scrolling(new GestureSettings(model)));
    pages_->addWidget(scrolling(new GeneralSettings(model)));
    right->addWidget(pages_, 1);
    row->addLayout(right, 1);
    column->addLayout(row, 1);

    // idClicked reports clicks by the user and not setChecked(), so select() can check the button
    // without being called again.
    connect(tabs_, &QButtonGroup::idClicked, this,
            [this](int id) { select(static_cast<Tab>(id)); });
    select(Tab::log);
}

// Keeps button and page in step for clicks and for callers in code. Each Tab value has a button
// from the constructor, so the lookup does not return null.
void VisualizerWindow::select(Tab tab) {
    const int index = static_cast<int>(tab);
    tabs_->button(index)->setChecked(true);
    pages_->setCurrentIndex(index);
}

VisualizerWindow::Tab VisualizerWindow::selected() const {
    return static_cast<Tab>(pages_->currentIndex());
}

// Brings the status up to date before the window appears, also when it is restored after being
// minimised. The battery reading arrives later through the event loop, so the header may show the
// previous one for a moment.
void VisualizerWindow::showEvent(QShowEvent* event) {
    model_.refreshStatus();
    model_.refreshBattery();
    model_.detectConflicts();
    QWidget::showEvent(event);
}

}  // namespace clickvane::ui
