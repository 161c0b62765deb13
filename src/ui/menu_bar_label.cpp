#include "ui/menu_bar_label.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};
// Below this a mouse and digits side by side are both too small to read:
// the percentage takes the whole icon.
constexpr int kRoomForMouseAndDigits = 32;
constexpr qreal kNarrowest = 0.55;

QColor badgeColor(bool enabled) {
    // Blue while correcting, grey while paused: told apart by colour alone,
    // on light and dark panels.
    return enabled ? Colors::blue : QColor(0x6e, 0x6e, 0x73);
}

/// White digits as large as `badge` allows, on the badge in the state's colour.
void drawBadge(QPainter& painter, const QRectF& badge, const QString& digits, bool enabled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColor(enabled));
    const qreal radius = badge.height() * 0.22;
    painter.drawRoundedRect(badge, radius, radius);

    QFont font;
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath text;
    text.addText(0, 0, font, digits);
    const QRectF bounds = text.boundingRect();
    const QRectF room = badge.adjusted(1, badge.height() * 0.15, -1, -badge.height() * 0.15);
    // Three digits in a tray icon are narrow: they may be squeezed sideways
    // (down to kNarrowest of their width) rather than shrunk to unreadable.
    const qreal across = room.width() / bounds.width();
    const qreal up = std::min(room.height() / bounds.height(), across / kNarrowest);
    painter.save();
    painter.translate(room.center());
    painter.scale(std::min(across, up), up);
    painter.translate(-bounds.center());
    painter.setBrush(Qt::white);
    painter.drawPath(text);
    painter.restore();
}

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
    const QString digits = QString::number(*label.percent);
    if (size < kRoomForMouseAndDigits) {
        drawBadge(painter, QRectF(0, 0, size, size), digits, label.enabled);
        return pixmap;
    }
    // The mouse moves up and the digits take the lower half.
    mouse.render(&painter, QRectF(size * 0.2, 0, size * 0.6, size * 0.6));
    drawBadge(painter, QRectF(0, size * 0.48, size, size * 0.52), digits, label.enabled);
    return pixmap;
}

}  // namespace

QPixmap MenuBarLabel::pixmap(int size) const {
    return render(*this, size);
}

QIcon MenuBarLabel::icon() const {
    QIcon icon;
    for (int size : kSizes)
        icon.addPixmap(render(*this, size));
    return icon;
}

}  // namespace clickvane::ui
