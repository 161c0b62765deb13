#pragma once

#include <sys/types.h>

#include <string>

namespace clickvane::testing {

/// A private Xvfb on the first free display, for as long as this object lives.
class XServer {
  public:
    /// Starts the server and points DISPLAY at it; throws when it cannot start.
    XServer();
    ~XServer();

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace clickvane::testing
