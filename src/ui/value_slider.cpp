#include "ui/value_slider.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/focused_wheel.hpp"
#include "ui/style.hpp"

namespace clickvane::ui {

namespace {

/// Keys move by ten units with the page keys, by one with the arrows.
constexpr int kPageUnits = 10;

}  // namespace

int decimalsOf(const char* format) {
    const char* conversion = std::strchr(format, '%');
    if (!conversion) return 0;
    const char* point = std::strchr(conversion, '.');
    const char* end = std::strpbrk(conversion + 1, "fFeEgG");
    if (!point || (end && point > end)) return 6;  // printf's own default precision
    return std::atoi(point + 1);
}

ValueSlider::ValueSlider(QString title, double lower, double upper, const char* format,
                         QString help, Binding binding, QWidget* parent)
    : QWidget(parent),
      lower_(lower),
      upper_(upper),
      format_(format),
      scale_(std::pow(10.0, decimalsOf(format))),
      first_(std::lround(lower * scale_)),
      binding_(std::move(binding)),
      value_(new QLabel(this)),
      slider_(new FocusedWheel<QSlider>(Qt::Horizontal, this)) {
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

    // One position per value the label can show: what is stored is what is
    // shown, and an arrow key moves the shown value by one unit of its last digit.
    slider_->setRange(0, static_cast<int>(std::lround(upper * scale_) - first_));
    slider_->setSingleStep(1);
    slider_->setPageStep(kPageUnits);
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
    const long units = std::lround(std::clamp(value, lower_, upper_) * scale_) - first_;
    return std::clamp(static_cast<int>(units), 0, slider_->maximum());
}

double ValueSlider::valueAt(int position) const {
    // A division by the power of ten gives the nearest double to the decimal
    // shown: 0.5, not 0.5000000000000001.
    return static_cast<double>(first_ + position) / scale_;
}

}  // namespace clickvane::ui
