#pragma once

// Opens URLs, folders and applications with the desktop's own openers.

#include "core/workspace.hpp"

namespace clickvane {

class DesktopWorkspace final : public Workspace {
  public:
    /// A desktop entry ("….desktop") is launched as the desktop would; any
    /// other path is run as a program.
    void openApplication(const std::string& path) override;
    /// Hands the URL to xdg-open, which picks the user's application for it.
    void openURL(const std::string& url) override;
};

}  // namespace clickvane
