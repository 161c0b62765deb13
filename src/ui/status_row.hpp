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
    QString text() const;
    /// Keeps the text on one line, eliding the end, for tight rows.
    void setSingleLine(bool singleLine);

  private:
    QLabel* icon_;
    QLabel* text_;
    bool ok_ = false;
    bool hasState_ = false;
};

}  // namespace clickvane::ui
