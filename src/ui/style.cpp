/*
 * Derives the shared fonts from the application's font, renders tinted icons from embedded SVG
 * resources, and provides small helpers for secondary labels and number formatting. Each font call
 * reads the application font again, so the results follow its current size.
 */
#include "ui/style.hpp"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace clickvane::ui {

namespace {

QFont sized(QFont font, qreal pixelRatioOfBase) {
    // A font sized in pixels reports a point size of -1, in which case 10 stands in. With a base
    // of 10, the headline's factor of 1.1 gives 11 points.
    const qreal base =
        QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10;
    font.setPointSizeF(base * pixelRatioOfBase);
    return font;
}

QFont fixed() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace

namespace Fonts {
QFont headline() {
    QFont font = sized(QApplication::font(), 1.1);
    font.setBold(true);
    return font;
}
QFont callout() {
    return sized(QApplication::font(), 0.95);
}
QFont caption() {
    return sized(QApplication::font(), 0.85);
}
QFont smallCaption() {
    return sized(QApplication::font(), 0.75);
}
QFont monospaceCaption() {
    return sized(fixed(), 0.85);
}
QFont monospaceBody() {
    return sized(fixed(), 1.0);
}
QFont title3Bold() {
    QFont font = sized(QApplication::font(), 1.5);
    font.setBold(true);
    return font;
}
}  // namespace Fonts

QPixmap svgPixmap(const QString& name, int size, const QColor& tint) {
    QFile file(":/icons/" + name + ".svg");
    // An icon that can't be opened yields a null pixmap, not an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    // The tint is a plain text replacement, so only colours written exactly as #000000 change.
    // name() gives #rrggbb, which leaves out the tint's alpha.
    svg.replace("#000000", tint.name().toLatin1());

    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2, a 14-pixel icon gets 28 by 28 real pixels, while the painter below still
    // draws in 14 units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

void makeSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    // Only the enabled groups: a disabled control's text keeps the disabled look.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText,
                         palette.color(group, QPalette::PlaceholderText));
    }
    widget->setPalette(palette);
}

QLabel* noteLabel(const QString& text) {
    // Created without a parent; the layout or widget it is added to takes it over.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(Fonts::caption());
    makeSecondary(label);
    return label;
}

QString formatValue(const char* format, double value) {
    char text[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format must consume exactly one double: "%.1f mm" with 2.5 gives "2.5 mm". Results over
    // 63 bytes are cut off.
    std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
    return QString::fromUtf8(text);
}

}  // namespace clickvane::ui
