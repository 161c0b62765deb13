/*
 * Builds the learn mode panel and the window that holds it. The widgets are laid out once, in the
 * `RecorderView` constructor, and the callbacks given to `onRefresh` then read the model and
 * decide what is shown. Buttons only call the model, and what they change comes back to the screen
 * through those callbacks. Two model states drive the view and must not be mixed up:
 * `trainingPrompt` is set while clicks are being collected, `isTraining` while a model is being
 * learned from them.
 */
#include "ui/learn_window.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/click_pad.hpp"
#include "ui/shared_rows.hpp"
#include "ui/status_row.hpp"
#include "ui/style.hpp"
#include "ui/texts.hpp"

namespace clickvane::ui {

namespace {

constexpr const char* kInstructions =
    "Rest your fingers the way you normally do. When asked for RIGHT, press with your right "
    "finger without lifting your index finger. Click inside the box below so menus don't open. "
    "Aim for about 100 of each; the sides come in random order.";

constexpr const char* kReportPlaceholder =
    "When you stop, Clickvane learns from every session so far and shows how it compares with "
    "Linux on clicks it hasn't seen. It only switches on if it does better.";

constexpr const char* kTraining = "Training…";

// A side with no entry yet counts as zero: with only three left clicks recorded, the label reads
// "LEFT 3   RIGHT 0". `find` is used because the map is const and a lookup must not add an entry.
int64_t countOf(const TrainingCounts& counts, Side side) {
    const auto entry = counts.find(side);
    return entry == counts.end() ? 0 : entry->second;
}

// The button is created without a parent and gets one when it is added to a layout. `context`
// bounds the life of the connection: once it is destroyed `action` is no longer called, so lambdas
// that capture `this` must pass `this` here.
QPushButton* button(const QString& title, QObject* context, std::function<void()> action) {
    auto* result = new QPushButton(title);
    QObject::connect(result, &QPushButton::clicked, context, std::move(action));
    return result;
}

}  // namespace

// The order of the calls is the order on screen. The training and idle controls are both put in
// the column, but their callbacks test the same prompt in opposite ways, so a refresh leaves just
// one of the two showing.
RecorderView::RecorderView(AppModel& model, QWidget* parent) : BoundView(model, parent) {
    setMinimumSize(560, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = new QLabel("Learn mode");
    title->setFont(Fonts::title3Bold());
    column->addWidget(title);
    auto* instructions = new QLabel(kInstructions);
    instructions->setWordWrap(true);
    makeSecondary(instructions);
    column->addWidget(instructions);

    column->addWidget(trainingControls());
    column->addWidget(idleControls());

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // The title is left empty because the refresh below fills it in. The trailing `auto&` makes
    // the lambda return the setting itself; without it the caller would get a copy.
    QCheckBox* useModel = settingSwitch(
        {}, [](auto& s) -> auto& { return s.click.classifier.useModel; });
    useModel->setObjectName("useModelSwitch");
    column->addWidget(useModel);
    onRefresh([this, useModel] {
        const auto clicks = modelClicks(model_);
        useModel->setVisible(clicks.has_value());
        if (clicks) useModel->setText(useModelTitle(*clicks));
    });

    addReport(column);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(
        button(Texts::showRecordings, this, [this] { model_.showRecordingsFolder(); }));
    folderRow->addStretch(1);
    column->addLayout(folderRow);
}

// Creates `pad_`, `counts_` and `feedback_`, which the refresh below and the text getters use
// without a null check, so this has to run in the constructor.
QWidget* RecorderView::trainingControls() {
    auto* controls = new QWidget;
    controls->setObjectName("trainingControls");
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    pad_ = new ClickPad;
    column->addWidget(pad_);

    auto* row = new QHBoxLayout;
    counts_ = new QLabel;
    counts_->setFont(Fonts::monospaceBody());
    feedback_ = new QLabel;
    row->addWidget(counts_);
    row->addWidget(feedback_);
    row->addStretch(1);
    QPushButton* stop = button("Stop and learn", this, [this] { model_.stopTraining(); });
    // Qt ignores the shortcut of a hidden button, so Escape stops a session only while these
    // controls are showing.
    stop->setShortcut(Qt::Key_Escape);
    row->addWidget(stop);
    column->addLayout(row);

    auto* access = new StatusRow(false, Texts::inputAccessNeededForClicks);
    access->setObjectName("accessRow");
    column->addWidget(access);

    onRefresh([this, controls, access] {
        const auto& prompt = model_.trainingPrompt();
        controls->setVisible(prompt.has_value());
        if (prompt) pad_->setPrompt(*prompt);
        const TrainingCounts& counts = model_.trainingCounts();
        counts_->setText(QStringLiteral("LEFT %1   RIGHT %2")
                             .arg(countOf(counts, Side::left))
                             .arg(countOf(counts, Side::right)));
        const auto& last = model_.lastTrainingClick();
        feedback_->setVisible(last.has_value());
        if (last) {
            // Right means the side macOS reported is the side asked for: asked right and reported
            // left is shown as wrong, in orange.
            const bool right = last->asked == last->macOS;
            feedback_->setText(right ? Texts::lastRight : Texts::lastWrong);
            // Only WindowText is replaced in the label's own palette. PlaceholderText stays as it
            // was, so a right click after a wrong one can take the muted colour from it again.
            QPalette palette = feedback_->palette();
            palette.setColor(QPalette::WindowText,
                             right ? palette.color(QPalette::PlaceholderText) : Colors::orange);
            feedback_->setPalette(palette);
        }
        access->setVisible(!model_.accessibilityGranted());
    });
    return controls;
}

QWidget* RecorderView::idleControls() {
    auto* controls = new QWidget;
    controls->setObjectName("idleControls");
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* start = button("Start learning", this, [this] { model_.startTraining(); });
    start->setObjectName("startLearning");
    // Qt acts on a default button only inside a dialog, and this is a plain widget, so the
    // shortcut is what makes Return start a session.
    start->setShortcut(Qt::Key_Return);
    start->setDefault(true);
    row->addWidget(start);
    QPushButton* relearn = button("Relearn from all sessions", this, [this] { model_.train(); });
    relearn->setObjectName("relearn");
    row->addWidget(relearn);
    QPushButton* remove = button("Remove model", this, [this] { model_.remove(); });
    remove->setObjectName("removeModel");
    row->addWidget(remove);
    row->addStretch(1);

    onRefresh([this, controls, start, relearn, remove] {
        controls->setVisible(!model_.trainingPrompt());
        remove->setVisible(modelClicks(model_).has_value());
        // A run at work takes no new session, no second run and no removal
        // that its result would undo.
        for (QPushButton* waiting : {start, relearn, remove})
            waiting->setEnabled(!model_.isTraining());
    });
    return controls;
}

// Visibility follows `isTraining` alone, so the row also appears when learning was started by
// "Relearn from all sessions" with no session before it.
QWidget* RecorderView::busyRow() {
    auto* busy = new QWidget;
    busy->setObjectName("trainingBusy");
    auto* row = new QHBoxLayout(busy);
    row->setContentsMargins(0, 0, 0, 0);
    auto* indicator = new QProgressBar;
    indicator->setRange(0, 0);  // no end known: it only shows that work goes on
    indicator->setTextVisible(false);
    indicator->setMaximumHeight(12);
    row->addWidget(indicator, 1);
    QPushButton* cancel = button("Cancel", this, [this] { model_.cancelTraining(); });
    cancel->setObjectName("cancelTraining");
    row->addWidget(cancel);
    onRefresh([this, busy] { busy->setVisible(model_.isTraining()); });
    return busy;
}

void RecorderView::addReport(QVBoxLayout* column) {
    column->addWidget(busyRow());
    report_ = new QPlainTextEdit;
    report_->setReadOnly(true);
    // Must come after `setReadOnly`, which sets the interaction flags itself.
    report_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    report_->setFont(Fonts::monospaceBody());
    report_->setMinimumHeight(120);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(report_, 1);
    onRefresh([this] {
        const std::string& report = model_.trainingReport();
        // A run at work wins over an earlier report, which stays hidden until the run ends; the
        // placeholder appears only when there is neither.
        const QString text = model_.isTraining() ? QString(kTraining)
                             : report.empty()    ? QString(kReportPlaceholder)
                                                 : QString::fromStdString(report);
        // Setting the text drops the selection and scrolls back to the top, so a refresh that
        // brings nothing new must leave the box alone.
        if (report_->toPlainText() != text) report_->setPlainText(text);
    });
}

QString RecorderView::countsText() const {
    return counts_->text();
}
// `isVisibleTo` looks only at the widgets between the label and this view, so the answer is right
// even before the window is shown. It is empty without a last click and also when the training
// controls are hidden.
QString RecorderView::feedbackText() const {
    return feedback_->isVisibleTo(this) ? feedback_->text() : QString();
}
QString RecorderView::reportText() const {
    return report_->toPlainText();
}

// The recorder starts without a parent; adding it to the layout below makes it a child of the
// window, which then deletes it.
LearnWindow::LearnWindow(AppModel& model, QWidget* parent)
    : QWidget(parent), recorder_(new RecorderView(model)) {
    setWindowTitle("Learn Mode");
    setWindowIcon(QIcon(svgPixmap("app-icon", 64)));
    setMinimumSize(560, 560);
    resize(600, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(recorder_);
}

}  // namespace clickvane::ui
