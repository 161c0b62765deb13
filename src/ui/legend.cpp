/*
 * Builds a single row of coloured dots, each with its word beside it, once at construction.
 */
#include "ui/legend.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {

// The pixmap is sized in device pixels and told its ratio, so the drawing below stays in logical
// units: at a ratio of 2 it holds 16 by 16 pixels while the ellipse still spans 8. It needs a
// running QApplication for the ratio.
QPixmap dot(const QColor& color) {
    constexpr int kDot = 8;
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(kDot, kDot) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, kDot, kDot));
    return pixmap;
}

}  // namespace

Legend::Legend(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const std::pair<QColor, QString> entries[] = {
        {Colors::blue, "active"},
        {Colors::gray, "resting"},
        {Colors::red, "pressed"},
        {Colors::yellow, "split"},
    };
    for (const auto& [color, word] : entries) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(4);
        auto* swatch = new QLabel;
        swatch->setPixmap(dot(color));
        auto* label = new QLabel(word);
        label->setFont(Fonts::caption());
        entry->addWidget(swatch);
        entry->addWidget(label);
        row->addLayout(entry);
    }
    // Takes up the spare width, so the entries stay together at the left.
    row->addStretch(1);
}

}  // namespace clickvane::ui
