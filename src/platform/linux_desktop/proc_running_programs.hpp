#pragma once

// The programs running on this computer, read from /proc. Every process whose
// name can be read is listed, the system's services included: the programs
// that take the mouse away (remappers) usually run as services.

#include <filesystem>

#include "app/desktop_services.hpp"

namespace clickvane {

class ProcRunningPrograms final : public RunningPrograms {
  public:
    explicit ProcRunningPrograms(std::filesystem::path root = "/proc") : root_(std::move(root)) {}

    /// Each process with its process name, then the file names of its
    /// executable, of its first argument and, for a script run through its #!
    /// line, of the script. Kernel threads are left out.
    std::vector<Program> list() const override;
    /// Only processes whose open files may be looked at (the user's own) are seen; this
    /// process is left out.
    std::vector<Program> holding(const std::filesystem::path& device) const override;

  private:
    template <typename Visit>
    void forEachProcess(Visit visit) const;

    std::filesystem::path root_;
};

}  // namespace clickvane
