#pragma once

// The few colours, fonts and icons every window shares, so the tray, the panel
// and both windows read as one application.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace clickvane::ui {

namespace Colors {
inline const QColor blue{0x00, 0x7a, 0xff};
inline const QColor gray{0x8e, 0x8e, 0x93};
inline const QColor red{0xff, 0x3b, 0x30};
inline const QColor yellow{0xff, 0xcc, 0x00};
inline const QColor green{0x34, 0xc7, 0x59};
inline const QColor orange{0xff, 0x95, 0x00};
inline const QColor purple{0xaf, 0x52, 0xde};
}  // namespace Colors

namespace Fonts {
QFont headline();
QFont callout();
QFont caption();
QFont smallCaption();
QFont monospaceCaption();
QFont monospaceBody();
QFont title3Bold();
}  // namespace Fonts

/// A bundled SVG icon drawn at `size` device-independent pixels, sharp on
/// high-density screens. `tint` replaces the icon's black.
QPixmap svgPixmap(const QString& name, int size, const QColor& tint = Qt::black);

/// Gives a label the secondary text colour of the palette.
void makeSecondary(QWidget* widget);

/// Caption-sized secondary text that wraps, as used for notes under controls.
QLabel* noteLabel(const QString& text);

/// Runs printf-style `format` over one double. The formats are the program's
/// own constants, never user text.
QString formatValue(const char* format, double value);

}  // namespace clickvane::ui
