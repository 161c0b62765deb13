#pragma once

#include <string>

namespace clickvane {

/// Opens applications and URLs the way the desktop does. Implemented by the
/// platform layer, which hands the text to the opener as one argument (never
/// through a shell). Failures are silent.
class Workspace {
  public:
    virtual ~Workspace() = default;

    /// `path` is an absolute path ("/…") naming an application.
    virtual void openApplication(const std::string& path) = 0;
    /// `url` has a scheme.
    virtual void openURL(const std::string& url) = 0;
};

}  // namespace clickvane
