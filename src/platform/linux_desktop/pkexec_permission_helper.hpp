#pragma once

// Grants input access by running the privileged helper through polkit, which
// asks the user for their password in the desktop's own dialog.

#include <filesystem>
#include <string>

#include "app/desktop_services.hpp"

namespace clickvane {

class PkexecPermissionHelper final : public PermissionHelper {
  public:
    /// `launcher` runs the helper with elevated rights ("pkexec"; tests pass
    /// another program). The helper is given no arguments.
    explicit PkexecPermissionHelper(std::filesystem::path helper, std::string launcher = "pkexec")
        : helper_(std::move(helper)), launcher_(std::move(launcher)) {}

    std::optional<std::string> request() override;

  private:
    std::filesystem::path helper_;
    std::string launcher_;
};

}  // namespace clickvane
