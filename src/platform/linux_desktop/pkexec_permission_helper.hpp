#pragma once

// Grants input access by running the privileged helper through polkit, which
// asks the user for their password in the desktop's own dialog.

#include <filesystem>
#include <optional>
#include <string>

#include "app/desktop_services.hpp"

namespace clickvane {

class PkexecPermissionHelper final : public PermissionHelper {
  public:
    /// `launcher` runs the helper with elevated rights ("pkexec"; tests pass
    /// another program). The helper is given no arguments. `sessionMarker` is
    /// a file that lives as long as the login session (in the runtime folder);
    /// none: every automatic request is the first.
    explicit PkexecPermissionHelper(std::filesystem::path helper, std::string launcher = "pkexec",
                                    std::optional<std::filesystem::path> sessionMarker = {})
        : helper_(std::move(helper)),
          launcher_(std::move(launcher)),
          sessionMarker_(std::move(sessionMarker)) {}

    /// Runs on the calling thread's event loop; `done` is called there.
    void request(std::function<void(Outcome)> done) override;
    bool firstAutomaticRequest() override;

    /// What an ended launcher run means: its exit code and what it wrote to
    /// standard error.
    static Outcome outcomeOf(int exitCode, const std::string& errors);

  private:
    std::filesystem::path helper_;
    std::string launcher_;
    std::optional<std::filesystem::path> sessionMarker_;
};

}  // namespace clickvane
