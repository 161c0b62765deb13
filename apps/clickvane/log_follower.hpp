#pragma once

#include <string>
#include <vector>

/// Tells which lines of a capped, rolling log are new since the last look.
class LogFollower {
  public:
    /// The lines of `log` not seen before: those after the longest run at its
    /// start that repeats the end of what was seen last time.
    std::vector<std::string> take(const std::vector<std::string>& log);

  private:
    std::vector<std::string> seen_;
};
