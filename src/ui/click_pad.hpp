#pragma once

#include <QWidget>

#include "touch_engine/touch_frame.hpp"

class QLabel;
class QVariantAnimation;

namespace clickvane::ui {

/// The large coloured target of a training session, naming the side to click.
/// It is only a target: clicks reach learn mode through the event tap.
class ClickPad : public QWidget {
    Q_OBJECT

  public:
    explicit ClickPad(QWidget* parent = nullptr);

    void setPrompt(Side prompt);
    QString text() const;

    /// The side's colour: blue for left, purple for right.
    static QColor colorOf(Side side);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void showColor(const QColor& color);

    Side prompt_ = Side::left;
    QColor color_;
    QLabel* text_;
    QLabel* arrow_;
    QVariantAnimation* fade_;
};

}  // namespace clickvane::ui
