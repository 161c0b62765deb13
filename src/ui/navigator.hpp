#pragma once

#include <optional>
#include <string_view>

namespace clickvane::ui {

/// The windows the application can open; each exists at most once.
enum class WindowId { visualizer, learn };

/// The window a request names: "visualizer" and "settings" open the
/// visualizer, "learn" the learn window.
std::optional<WindowId> windowNamed(std::string_view name);

/// What views call to open windows and to quit; the application implements it.
class Navigator {
  public:
    virtual ~Navigator() = default;

    /// Brings the application forward and opens the window, or raises it when
    /// it is open already.
    virtual void open(WindowId window) = 0;
    virtual void quit() = 0;
};

}  // namespace clickvane::ui
