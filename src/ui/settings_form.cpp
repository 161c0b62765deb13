/*
 * Lays a form out as one column that ends in a stretch, with current_ pointing either at that
 * column or at the open section's own layout. section() and endSection() move the pointer and
 * addRow() follows it.
 */
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/settings_tabs.hpp"

namespace clickvane::ui {

SettingsForm::SettingsForm(AppModel& model, QWidget* parent)
    : BoundView(model, parent), column_(new QVBoxLayout(this)), current_(column_) {
    column_->setContentsMargins(0, 0, 8, 0);
    column_->setSpacing(10);
    // This stretch must stay last, to keep the rows at the top; hence the inserts at count() - 1.
    // The first row, with a count of 1, goes to index 0.
    column_->addStretch(1);
}

void SettingsForm::section(const QString& title) {
    auto* box = new QGroupBox(title);
    current_ = new QVBoxLayout(box);
    current_->setSpacing(10);
    column_->insertWidget(column_->count() - 1, box);
}

void SettingsForm::endSection() {
    current_ = column_;
}

void SettingsForm::addRow(QWidget* widget) {
    if (current_ == column_) {
        column_->insertWidget(column_->count() - 1, widget);
    } else {
        current_->addWidget(widget);
    }
}

QPushButton* SettingsForm::addButton(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title);
    connect(button, &QPushButton::clicked, this, std::move(action));
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button);
    // Takes up the spare width, so the button isn't stretched across the form.
    row->addStretch(1);
    addRow(holder);
    return button;
}

}  // namespace clickvane::ui
