#include "ui/value_slider.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {
// Fine enough that the slider feels continuous at any width we draw it.
constexpr int kSteps = 10000;
}  // namespace

ValueSlider::ValueSlider(QString title, double lower, double upper, const char* format,
                         QString help, Binding binding, QWidget* parent)
    : QWidget(parent),
      lower_(lower),
      upper_(upper),
      format_(format),
      binding_(std::move(binding)),
      value_(new QLabel(this)),
      slider_(new QSlider(Qt::Horizontal, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(std::move(title), this));
    header->addStretch(1);
    QFont digits = Fonts::monospaceBody();
    value_->setFont(digits);
    makeSecondary(value_);
    header->addWidget(value_);
    column->addLayout(header);

    slider_->setRange(0, kSteps);
    slider_->setAccessibleName(title);
    column->addWidget(slider_);
    column->addWidget(noteLabel(std::move(help)));

    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        binding_.write(valueAt(position));
        refresh();
    });
    refresh();
}

void ValueSlider::refresh() {
    const double value = binding_.read();
    value_->setText(formatValue(format_, value));
    // The slider follows the setting, not the other way round: no write-back.
    const QSignalBlocker quiet(slider_);
    if (!slider_->isSliderDown()) slider_->setValue(position(value));
}

QString ValueSlider::valueText() const {
    return value_->text();
}

int ValueSlider::position(double value) const {
    const double fraction = (value - lower_) / (upper_ - lower_);
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kSteps));
}

double ValueSlider::valueAt(int position) const {
    return lower_ + (upper_ - lower_) * position / kSteps;
}

}  // namespace clickvane::ui
