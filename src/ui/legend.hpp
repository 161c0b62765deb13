#pragma once

#include <QWidget>

namespace clickvane::ui {

/// What the colours of the mouse drawing mean.
class Legend : public QWidget {
    Q_OBJECT

  public:
    explicit Legend(QWidget* parent = nullptr);
};

}  // namespace clickvane::ui
