#include "platform/linux_desktop/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace clickvane {

std::optional<std::string> spawnDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return "nothing to run";
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) return "could not run " + arguments[0] + ": " + std::strerror(error);
    // Nobody waits for the answer; a thread of its own collects the exit so no zombie stays.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

}  // namespace clickvane
