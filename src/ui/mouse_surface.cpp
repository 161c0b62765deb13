/*
 * Draws the mouse from above with its fingers and split line, and turns drags into new split
 * positions. `setSnapshot` stores the engine's state and asks for a repaint, and `paintEvent`
 * hands that state to `paint`, which works from its arguments alone. A drag runs the other way:
 * `dragTo` only reports the split to the handler and leaves the snapshot untouched, so the line
 * moves when a later snapshot carries the new value.
 */
#include "ui/mouse_surface.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {

constexpr double kBandHeight = 0.6;  // the split line matters only where fingers press
constexpr double kMinAxis = 8;
constexpr double kMaxAxis = 60;
constexpr double kLabelGap = 8;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Pressing wins over resting: a contact that is both is drawn red.
QColor colorOf(const EngineHost::ContactView& contact) {
    if (contact.isPresser) return Colors::red;
    return contact.resting ? Colors::gray : Colors::blue;
}

// The outline is centred on its path, so the shape is inset by half the line width to keep the
// stroke from being cut at the edges. The radius is capped at half the shorter side.
void drawShell(QPainter& painter, QSizeF size) {
    const double lineWidth = 1.5;
    const QRectF shell =
        QRectF(QPointF(0, 0), size)
            .adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const double radius =
        std::min(0.48 * size.width(), std::min(shell.width(), shell.height()) / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(Colors::gray, 0.6), lineWidth));
    painter.setBrush(withAlpha(Colors::gray, 0.12));
    painter.drawRoundedRect(shell, radius, radius);
}

/// The shell never changes for a given size, and filling a large antialiased
/// rounded shape costs most of a frame: it is drawn once and reused.
void paintShell(QPainter& painter, QSizeF size) {
    // One image serves all callers and is keyed on pixel size and ratio. Callers that alternate
    // between two sizes would redraw it each time.
    static QImage cached;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize pixels = (size * ratio).toSize();
    if (cached.size() != pixels || cached.devicePixelRatioF() != ratio) {
        cached = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cached.setDevicePixelRatio(ratio);
        cached.fill(Qt::transparent);
        QPainter shellPainter(&cached);
        drawShell(shellPainter, size);
    }
    painter.drawImage(QPointF(0, 0), cached);
}

void paintSplit(QPainter& painter, const EngineHost::Snapshot& snapshot, QSizeF size) {
    const double w = size.width();
    const double bandBottom = kBandHeight * size.height();
    const double left = (snapshot.splitX - snapshot.deadZoneLeft) * w;
    const double right = (snapshot.splitX + snapshot.deadZoneRight) * w;
    painter.fillRect(QRectF(left, 0, right - left, bandBottom), withAlpha(Colors::yellow, 0.15));

    QPen dashed(Colors::yellow, 1);
    dashed.setDashPattern({4, 4});
    painter.setPen(dashed);
    const double x = snapshot.splitX * w;
    painter.drawLine(QPointF(x, 0), QPointF(x, bandBottom));
}

void paintContact(QPainter& painter, const EngineHost::ContactView& contact,
                  const EngineHost::Snapshot& snapshot, QSizeF size, const QColor& textColor) {
    const QColor color = colorOf(contact);
    // Divides by the surface width, which must not be zero; `setSnapshot` sees to that for the
    // widget's own drawing.
    const double pointsPerMm = size.width() / snapshot.surface.width;
    // The limits keep light touches visible and broad ones from covering the drawing. At 5 points
    // per millimetre, an axis of 1 gives 5 and is raised to 8, and one of 15 gives 75 and is cut
    // to 60.
    const double width = std::clamp(contact.minorAxis * pointsPerMm, kMinAxis, kMaxAxis);
    const double height = std::clamp(contact.majorAxis * pointsPerMm, kMinAxis, kMaxAxis);
    // Contact y grows upwards and painter y downwards, so a contact at y 1 lands on the top edge.
    const QPointF centre(contact.x * size.width(), (1 - contact.y) * size.height());

    painter.save();
    painter.translate(centre);
    // Painter angles are in degrees and turn clockwise on screen, hence the conversion and the
    // minus sign.
    painter.rotate(-contact.angle * 180 / std::numbers::pi);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(withAlpha(color, 0.55));
    painter.drawEllipse(QPointF(0, 0), width / 2, height / 2);
    painter.restore();

    const QString label = QStringLiteral("#%1 %2")
                              .arg(contact.id)
                              .arg(formatValue("%.2f", static_cast<double>(contact.size)));
    const double labelY = centre.y() + height / 2 + kLabelGap;
    const QRectF labelBox(centre.x() - 50, labelY - 10, 100, 20);
    painter.setPen(textColor);
    painter.drawText(labelBox, Qt::AlignCenter, label);
}

}  // namespace

MouseSurface::MouseSurface(SplitHandler onSplit, QWidget* parent)
    : QWidget(parent), onSplit_(std::move(onSplit)) {
    snapshot_.surface = SurfaceSize::magicMouse();
    setCursor(Qt::SizeHorCursor);
    setFixedSize(drawingWidth, heightFor(snapshot_.surface));
}

// A surface without a positive width and height falls back to the Magic Mouse, which also avoids
// dividing by zero.
int MouseSurface::heightFor(SurfaceSize surface) {
    if (surface.width <= 0 || surface.height <= 0) surface = SurfaceSize::magicMouse();
    return static_cast<int>(std::lround(drawingWidth * surface.height / surface.width));
}

void MouseSurface::setSnapshot(EngineHost::Snapshot snapshot) {
    // Done before the comparison, so repeated snapshots without a usable surface equal the stored
    // one and cause no repaint.
    if (snapshot.surface.width <= 0 || snapshot.surface.height <= 0) {
        snapshot.surface = SurfaceSize::magicMouse();
    }
    if (snapshot == snapshot_) return;
    const int height = heightFor(snapshot.surface);
    snapshot_ = std::move(snapshot);
    if (height != this->height()) setFixedSize(drawingWidth, height);
    update();
}

void MouseSurface::paint(QPainter& painter, const EngineHost::Snapshot& snapshot, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing);
    paintShell(painter, size);
    paintSplit(painter, snapshot, size);
    // Built once: the drawing runs up to sixty times a second.
    static const QFont labelFont = Fonts::smallCaption();
    painter.setFont(labelFont);
    const QColor textColor = QGuiApplication::palette().color(QPalette::WindowText);
    for (const EngineHost::ContactView& contact : snapshot.contacts) {
        paintContact(painter, contact, snapshot, size, textColor);
    }
}

void MouseSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, snapshot_, size());
}

void MouseSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragTo(event->position().x());
}

void MouseSurface::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button of its own, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) dragTo(event->position().x());
}

void MouseSurface::dragTo(double x) {
    // A drag can leave the widget, giving an x below zero or beyond the width; the split then
    // stops at its limit.
    const double split = std::clamp(x / this->width(), minSplit, maxSplit);
    onSplit_(static_cast<float>(split));
}

}  // namespace clickvane::ui
