#include "ui/menu_bar_label.hpp"

#include <QPainter>
#include <QSvgRenderer>

namespace clickvane::ui {

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

QPixmap render(const MenuBarLabel& label, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer mouse(
        QString(label.enabled ? ":/icons/mouse-filled.svg" : ":/icons/mouse-outline.svg"));
    if (!label.percent) {
        mouse.render(&painter, QRectF(0, 0, size, size));
        return pixmap;
    }
    // A tray icon is a small square: the mouse moves up and the digits take
    // the lower half as a dark badge, readable on light and dark panels alike.
    mouse.render(&painter, QRectF(size * 0.2, 0, size * 0.6, size * 0.6));
    const QString digits = QString::number(*label.percent);
    const QRectF badge(0, size * 0.48, size, size * 0.52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x20, 0xe6));
    painter.drawRoundedRect(badge, size * 0.12, size * 0.12);
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(size * (digits.size() > 2 ? 0.36 : 0.46)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, digits);
    return pixmap;
}

}  // namespace

QIcon MenuBarLabel::icon() const {
    QIcon icon;
    for (int size : kSizes)
        icon.addPixmap(render(*this, size));
    return icon;
}

}  // namespace clickvane::ui
