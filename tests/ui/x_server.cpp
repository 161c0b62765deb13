/*
 * Runs helper programs for the UI tests, among them a private X server. Both classes start their
 * program through one quiet spawn function and end it through one terminate-and-reap function. The
 * server reports its display number over a pipe, and DISPLAY is set from it, so an XServer has to
 * exist before the QApplication connects.
 */
#include "x_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace clickvane::testing {

namespace {

/// Reads what Xvfb writes to its -displayfd pipe: the display number and a newline.
std::string readDisplayNumber(int fd) {
    std::string number;
    char c;
    while (true) {
        // One byte at a time, so reading stops at the newline without waiting for Xvfb to close
        // the pipe. An end of file before any digit gives an empty string.
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        number += c;
    }
    return number;
}

/// Starts `args` with standard output and error going nowhere; `keepFd`, when not -1, stays open
/// in the child under its number. Throws when the program cannot start.
pid_t spawnQuiet(std::vector<std::string> args, int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto itself clears the close-on-exec flag.
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // These pointers lead into `args`, which is a by-value parameter and so outlives the spawn
    // call.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + args[0] + " (is its package installed?)");
    return pid;
}

void endAndReap(pid_t pid) {
    // kill treats 0 and -1 as groups of processes, so an unset pid must not get that far.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args) : pid_(spawnQuiet(std::move(args))) {}

ChildProcess::~ChildProcess() {
    endAndReap(pid_);
}

int ChildProcess::wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid is reaped and may be reused, so the destructor must not signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XServer::XServer() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int writeEnd = pipeFds[1];
    try {
        pid_ = spawnQuiet({"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0",
                           "1400x1000x24", "-nolisten", "tcp", "-noreset"},
                          writeEnd);
    } catch (...) {
        close(pipeFds[0]);
        close(writeEnd);
        throw;
    }
    // With our copy closed, the read below ends if Xvfb exits without reporting.
    close(writeEnd);
    const std::string number = readDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not report a display");
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

XServer::~XServer() {
    endAndReap(pid_);
}

}  // namespace clickvane::testing
