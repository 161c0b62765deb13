#include "platform/linux/spawn_workspace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/spawn.hpp"

namespace clickvane {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void SpawnWorkspace::openApplication(const std::string& path) {
    if (path.ends_with(".desktop")) {
        spawnDetached({openers_.launcher, "launch", path});
    } else if (isExecutableFile(path)) {
        spawnDetached({path});
    } else {
        spawnDetached({openers_.urlOpener, path});
    }
}

void SpawnWorkspace::openURL(const std::string& url) {
    spawnDetached({openers_.urlOpener, url});
}

}  // namespace clickvane
