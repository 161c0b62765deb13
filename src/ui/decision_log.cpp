/*
 * Shows the engine's log as read-only text, polling snapshots with a timer that runs while the
 * widget is visible. Each tick compares the new lines with those shown and, if they differ,
 * replaces the whole text and restores a sensible scroll position.
 */
#include "ui/decision_log.hpp"

#include <QScrollBar>
#include <QTimer>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {
constexpr int kRefreshMs = 100;
}

DecisionLog::DecisionLog(const EngineHost& host, QWidget* parent)
    : QPlainTextEdit(parent), host_(host), timer_(new QTimer(this)) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(Fonts::monospaceCaption());
    setUndoRedoEnabled(false);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &DecisionLog::refresh);
}

void DecisionLog::refresh() {
    showLines(host_.snapshot().log);
}

void DecisionLog::showLines(const std::vector<std::string>& lines) {
    // Replacing the text would drop the reader's selection, so an unchanged log is left alone.
    if (lines == shown_) return;
    QScrollBar* bar = verticalScrollBar();
    const bool countChanged = lines.size() != shown_.size();
    // A full log keeps its count while it moves on: a reader who was following
    // the end keeps following it.
    const bool followEnd = countChanged || bar->value() == bar->maximum();
    // Read before setPlainText, which resets the scroll bar. A changed line count moves the view
    // to the end even for a reader who had scrolled up.
    const int keptPosition = bar->value();

    QString text;
    for (const std::string& line : lines) {
        if (!text.isEmpty()) text += '\n';
        text += QString::fromStdString(line);
    }
    setPlainText(text);
    shown_ = lines;

    bar->setValue(followEnd ? bar->maximum() : keptPosition);
}

void DecisionLog::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    // Catches up at once; the timer's first tick comes an interval later.
    refresh();
    timer_->start();
}

void DecisionLog::hideEvent(QHideEvent* event) {
    timer_->stop();
    QPlainTextEdit::hideEvent(event);
}

}  // namespace clickvane::ui
