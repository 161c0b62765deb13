#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace clickvane::ui {

/// The digits after the point that a printf-style format shows for a double.
int decimalsOf(const char* format);

/// A titled slider for one numeric setting, its value printed on the right
/// with a printf-style format and a help text below. Its positions are the
/// values the format can show, so dragging feels continuous and the keys move
/// by what the label shows. It holds no value of its own: `read` fetches the
/// setting, `write` stores it.
class ValueSlider : public QWidget {
    Q_OBJECT

  public:
    struct Binding {
        std::function<double()> read;
        std::function<void(double)> write;
    };

    ValueSlider(QString title, double lower, double upper, const char* format, QString help,
                Binding binding, QWidget* parent = nullptr);

    /// Shows the setting's current value.
    void refresh();

    QString valueText() const;
    QSlider* slider() const { return slider_; }

  private:
    int position(double value) const;
    double valueAt(int position) const;

    const double lower_;
    const double upper_;
    const char* const format_;
    const double scale_;  // ten to the power of the digits shown
    const long first_;    // the lower bound in units of the last shown digit
    const Binding binding_;
    QLabel* value_;
    QSlider* slider_;
};

}  // namespace clickvane::ui
