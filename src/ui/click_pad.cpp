/*
 * Paints a rounded pad and a label that name the side to click, and fades between the two side
 * colours. setPrompt changes the words and arrow at once, then lets the animation feed
 * intermediate colours to showColor, which recolours the text and schedules a repaint.
 */
#include "ui/click_pad.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {
constexpr int kHeight = 200;
constexpr double kRadius = 16;
constexpr int kArrowSize = 36;
constexpr int kChangeMs = 100;
}  // namespace

QColor ClickPad::colorOf(Side side) {
    return side == Side::left ? Colors::blue : Colors::purple;
}

// prompt_ is declared before color_ and has a default, so it can already be read in this
// initializer list.
ClickPad::ClickPad(QWidget* parent)
    : QWidget(parent),
      color_(colorOf(prompt_)),
      text_(new QLabel(this)),
      arrow_(new QLabel(this)),
      fade_(new QVariantAnimation(this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->addStretch(1);
    QFont big = font();
    big.setPixelSize(44);
    big.setBold(true);
    text_->setFont(big);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    column->addWidget(arrow_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    fade_->setDuration(kChangeMs);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showColor(value.value<QColor>()); });
    // The prompt equals prompt_ here, so this fills in the text and arrow without starting a fade;
    // the first colour therefore has to be set separately.
    setPrompt(prompt_);
    showColor(colorOf(prompt_));
}

void ClickPad::setPrompt(Side prompt) {
    const bool changed = prompt != prompt_;
    prompt_ = prompt;
    text_->setText(prompt == Side::left ? "Click LEFT" : "Click RIGHT");
    arrow_->setPixmap(svgPixmap(prompt == Side::left ? "arrow-left-circle" : "arrow-right-circle",
                                kArrowSize, colorOf(prompt)));
    if (!changed) return;
    fade_->stop();
    // Starts from the colour now on screen, so a prompt that changes in mid-fade carries on from
    // there instead of jumping.
    fade_->setStartValue(color_);
    fade_->setEndValue(colorOf(prompt));
    fade_->start();
}

QString ClickPad::text() const {
    return text_->text();
}

void ClickPad::showColor(const QColor& color) {
    color_ = color;
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, color);
    text_->setPalette(palette);
    // The palette change reaches just the label; the border and fill need their own repaint.
    update();
}

void ClickPad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlphaF(0.15f);
    painter.setPen(QPen(color_, 2));
    painter.setBrush(fill);
    // The 2-pixel pen is centred on the outline, one pixel to each side, so the inset of 1 keeps
    // the border from being cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
}

}  // namespace clickvane::ui
