/*
 * Shows an icon beside a text that either wraps or, in single-line mode, is cut to the width at
 * hand. text_ keeps the whole text while the label holds only what is shown, so size hints are
 * computed from text_ and isElided() compares the two. set(), setHelp(), setSingleLine() and
 * resizing lead to showText(), which decides both the visible text and the tooltip.
 */
#include "ui/status_row.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "ui/style.hpp"

namespace clickvane::ui {

namespace {
// The layout and the width sums in sizeHint(), minimumSizeHint() and showText() share these two
// values; they must agree, or text would be cut too early or too late.
constexpr int kIconSize = 14;
constexpr int kSpacing = 6;
// A cut line keeps at least this many average characters.
constexpr int kMinimumCharacters = 12;
}  // namespace

StatusRow::StatusRow(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), label_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    icon_->setFixedSize(kIconSize, kIconSize);
    label_->setFont(Fonts::callout());
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Its natural height, never stretched by a taller container.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
}

StatusRow::StatusRow(bool ok, const QString& text, QWidget* parent) : StatusRow(parent) {
    set(ok, text);
}

void StatusRow::set(bool ok, const QString& text) {
    // hasState_ makes the first call load an icon even when ok is false, which is also the initial
    // value of ok_.
    if (!hasState_ || ok != ok_) {
        icon_->setPixmap(svgPixmap(ok ? "status-ok" : "status-attention", kIconSize));
        ok_ = ok;
        hasState_ = true;
    }
    if (text == text_) return;
    text_ = text;
    // The single-line hint depends on text_, so the parent layout must be told. When wrapping, the
    // label reports its own size change.
    if (singleLine_) updateGeometry();
    showText();
}

void StatusRow::setSingleLine(bool singleLine) {
    singleLine_ = singleLine;
    label_->setWordWrap(!singleLine);
    // A one-line row's size comes from its whole text (sizeHint), not from the
    // cut text the label shows.
    label_->setSizePolicy(singleLine ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                          QSizePolicy::Preferred);
    label_->setAlignment(singleLine ? Qt::AlignLeft | Qt::AlignVCenter
                                    : Qt::AlignLeft | Qt::AlignTop);
    layout()->setAlignment(icon_, singleLine ? Qt::AlignVCenter : Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, singleLine ? QSizePolicy::Fixed : QSizePolicy::Maximum);
    updateGeometry();
    showText();
}

void StatusRow::setHelp(const QString& help) {
    help_ = help;
    showText();
}

bool StatusRow::isElided() const {
    return label_->text() != text_;
}

int StatusRow::textWidth() const {
    // The extra pixel keeps the hinted width just above the measured text.
    return label_->fontMetrics().horizontalAdvance(text_) + 1;
}

QSize StatusRow::sizeHint() const {
    if (!singleLine_) return QWidget::sizeHint();
    const int height = std::max(kIconSize, label_->fontMetrics().height());
    // A text 100 pixels wide asks for 14 + 6 + 101 = 121 pixels.
    return {kIconSize + kSpacing + textWidth(), height};
}

QSize StatusRow::minimumSizeHint() const {
    if (!singleLine_) return QWidget::minimumSizeHint();
    const int shortest = label_->fontMetrics().averageCharWidth() * kMinimumCharacters;
    // Short texts are never asked to shrink. With an average character of 7 pixels the text part
    // is capped at 84, giving a minimum of 104, while a 50-pixel text needs only 71.
    return {kIconSize + kSpacing + std::min(textWidth(), shortest), sizeHint().height()};
}

void StatusRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (singleLine_) showText();
}

void StatusRow::showText() {
    QString shown = text_;
    if (singleLine_) {
        const int room = width() - kIconSize - kSpacing;
        // A row narrower than its icon and spacing would give a negative room, so it is clamped to
        // 0.
        shown = label_->fontMetrics().elidedText(text_, Qt::ElideRight, std::max(room, 0));
    }
    if (label_->text() != shown) label_->setText(shown);
    QString tip = help_;
    // A cut text goes first in the tooltip, with any help on the line below; otherwise the help
    // stands alone.
    if (shown != text_) tip = help_.isEmpty() ? text_ : text_ + "\n" + help_;
    setToolTip(tip);
}

}  // namespace clickvane::ui
