#pragma once

// Opening applications and URLs by starting the desktop's own openers with an argument vector,
// never through a shell.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/workspace.hpp"

namespace clickvane {

class SpawnWorkspace final : public Workspace {
  public:
    /// The programs that open things; replaceable for tests.
    struct Openers {
        std::string launcher = "gio";  // run as `gio launch <file.desktop>`
        std::string urlOpener = "xdg-open";
    };

    SpawnWorkspace() = default;
    explicit SpawnWorkspace(Openers openers) : openers_(std::move(openers)) {}

    /// A desktop entry (".desktop") is launched, an executable file is run, and anything else
    /// is opened the way the desktop opens files.
    void openApplication(const std::string& path) override;
    void openURL(const std::string& url) override;

    /// Starts `argv[0]` (searched on PATH) with `argv` in a session of its own and reaps it when
    /// it ends. The child's pid; none when it could not be started.
    static std::optional<pid_t> spawnDetached(const std::vector<std::string>& argv);

  private:
    Openers openers_;
};

}  // namespace clickvane
