/*
 * Maps a request's name to a window by exact, case-sensitive comparison; other names give nullopt.
 */
#include "ui/navigator.hpp"

namespace clickvane::ui {

std::optional<WindowId> windowNamed(std::string_view name) {
    if (name == "visualizer" || name == "settings") return WindowId::visualizer;
    if (name == "learn") return WindowId::learn;
    return std::nullopt;
}

}  // namespace clickvane::ui
