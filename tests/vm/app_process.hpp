#pragma once

// The program under test, run as its own process the way the desktop runs it, so that it can be
// killed, restarted with other settings, and watched through the lines it prints.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vmtest {

class AppProcess {
  public:
    /// Starts this executable with `arguments`; its standard output comes back line by line.
    explicit AppProcess(const std::vector<std::string>& arguments);
    /// Stops it (SIGTERM) and waits for it, unless it was killed already.
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    /// Waits up to `timeoutMs` for a line starting with `prefix`; earlier lines are skipped.
    std::optional<std::string> waitFor(const std::string& prefix, int timeoutMs);
    /// Whether a line starting with each of `prefixes` comes, in any order, within `timeoutMs`.
    bool waitForAll(std::vector<std::string> prefixes, int timeoutMs);
    /// Sends `signal` and waits for the process; returns its wait status.
    int signalAndWait(int signal);
    /// Whether it is still running (it neither exited nor crashed).
    bool alive();

  private:
    std::optional<std::string> nextLine(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace vmtest
