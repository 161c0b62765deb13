#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <optional>

namespace clickvane::ui {

/// What the tray item shows: the filled mouse while enabled, the outlined one
/// while paused, and, when asked for, the battery percentage.
struct MenuBarLabel {
    bool enabled = true;
    /// Set only when the percentage is to be shown and a reading exists.
    std::optional<int64_t> percent;

    /// The icon at every tray size; with a percentage, the digits fill the
    /// small sizes and the lower half of the large ones.
    QIcon icon() const;
    /// One size of it.
    QPixmap pixmap(int size) const;

    bool operator==(const MenuBarLabel&) const = default;
};

}  // namespace clickvane::ui
