#pragma once

#include <QWidget>

class QLabel;

namespace clickvane::ui {

/// One status line: a green tick when all is well, an orange warning when it
/// needs attention, then the text, wrapping rather than cut off.
class StatusRow : public QWidget {
    Q_OBJECT

  public:
    explicit StatusRow(QWidget* parent = nullptr);
    StatusRow(bool ok, const QString& text, QWidget* parent = nullptr);

    void set(bool ok, const QString& text);
    bool ok() const { return ok_; }
    /// The whole text, also when it is shown cut.
    QString text() const { return text_; }
    /// Keeps the text on one line for tight rows: when it does not fit, its
    /// end gives way to "…" and the tooltip shows the whole text.
    void setSingleLine(bool singleLine);
    /// What the tooltip explains about the row.
    void setHelp(const QString& help);
    /// The text is shown cut.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showText();
    int textWidth() const;

    QLabel* icon_;
    QLabel* label_;
    QString text_;
    QString help_;
    bool ok_ = false;
    bool hasState_ = false;
    bool singleLine_ = false;
};

}  // namespace clickvane::ui
