#include "ui/status_row.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {
constexpr int kIconSize = 14;
}

StatusRow::StatusRow(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon_->setFixedSize(kIconSize, kIconSize);
    text_->setFont(Fonts::callout());
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Its natural height, never stretched by a taller container.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
}

StatusRow::StatusRow(bool ok, const QString& text, QWidget* parent) : StatusRow(parent) {
    set(ok, text);
}

void StatusRow::set(bool ok, const QString& text) {
    if (!hasState_ || ok != ok_) {
        icon_->setPixmap(svgPixmap(ok ? "status-ok" : "status-attention", kIconSize));
        ok_ = ok;
        hasState_ = true;
    }
    if (text_->text() != text) text_->setText(text);
}

QString StatusRow::text() const {
    return text_->text();
}

void StatusRow::setSingleLine(bool singleLine) {
    text_->setWordWrap(!singleLine);
    if (singleLine) {
        text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text_->setMinimumWidth(60);
    }
}

}  // namespace clickvane::ui
