/*
 * Opens applications and URLs by starting other programs as detached children. The open methods
 * choose an argument vector and pass it to spawnDetached, dropping the pid it returns. There a
 * child gets its own session and fresh signal state, and a background thread collects its exit, so
 * the caller doesn't wait for it to end.
 */
#include "platform/linux/spawn_workspace.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace clickvane {

namespace {

// stat follows symbolic links, so a link to a regular file counts. Directories often carry the
// execute bit too, and the S_ISREG test keeps them out.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<pid_t> SpawnWorkspace::spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    // The pointers borrow the strings of argv, which stay alive through the posix_spawnp call.
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so it outlives us; default signal handling and an empty mask, whatever
    // this process set up for itself.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the default set take effect only because their flags are named here.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, arguments[0], nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::nullopt;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

void SpawnWorkspace::openApplication(const std::string& path) {
    // Tested before the execute bit, so a desktop entry marked executable still goes through the
    // launcher.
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
