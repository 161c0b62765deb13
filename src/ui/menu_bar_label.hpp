#pragma once

#include <QIcon>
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

    /// The icon, with the percentage drawn large across its lower half.
    QIcon icon() const;

    bool operator==(const MenuBarLabel&) const = default;
};

}  // namespace clickvane::ui
