#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace clickvane::testing {

/// A program started with its output silenced, ended (SIGTERM) and reaped with this object.
class ChildProcess {
  public:
    /// Starts `args` (found on PATH); throws when it cannot start.
    explicit ChildProcess(std::vector<std::string> args);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Waits for the program to end by itself; its exit status, or -1 when a signal ended it.
    int wait();

  private:
    pid_t pid_ = -1;
};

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
