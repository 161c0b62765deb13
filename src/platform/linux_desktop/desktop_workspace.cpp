/*
 * Builds an argument list for each request and hands it to spawnDetached, so a path or URL with
 * spaces stays one element.
 */
#include "platform/linux_desktop/desktop_workspace.hpp"

#include <string_view>

#include "platform/linux_desktop/spawn.hpp"

namespace clickvane {

void DesktopWorkspace::openApplication(const std::string& path) {
    if (std::string_view(path).ends_with(".desktop")) {
        spawnDetached({"gio", "launch", path});
    } else {
        spawnDetached({path});
    }
}

void DesktopWorkspace::openURL(const std::string& url) {
    spawnDetached({"xdg-open", url});
}

}  // namespace clickvane
