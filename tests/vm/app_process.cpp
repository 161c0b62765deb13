/*
 * Runs the current executable again as a child whose standard output is a pipe, and hands back
 * what it prints line by line. waitFor and waitForAll both read through nextLine, which takes
 * lines out of one shared buffer, so a line skipped by one wait is gone for the next. pid_ falls
 * back to -1 once the child has been reaped, and signalAndWait, alive and the destructor test it
 * before they touch the process.
 */
#include "app_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

extern char** environ;

namespace vmtest {

AppProcess::AppProcess(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy made on its standard
    // output survives. With the parent's write end closed too, the child's exit shows up as end of
    // file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args = {"/proc/self/exe"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns its error number instead of setting errno, hence the separate variable.
    const int error = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    if (error != 0) {
        pid_ = -1;
        throw std::system_error(error, std::generic_category(), "spawn");
    }
}

AppProcess::~AppProcess() {
    if (pid_ > 0) signalAndWait(SIGTERM);
    ::close(out_);
}

int AppProcess::signalAndWait(int signal) {
    int status = 0;
    // With no child left nothing is signalled, and the status returned is 0.
    if (pid_ <= 0) return status;
    ::kill(pid_, signal);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

bool AppProcess::alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Zero means the child still runs. Any other result ends the use of this pid, since the system
    // may give a reaped number to another process.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

std::optional<std::string> AppProcess::nextLine(int timeoutMs) {
    for (;;) {
        // The buffer is searched before the pipe, because one read can bring several lines:
        // "a\nb\nc" gives "a", then "b" without reading, while "c" stays until its newline comes.
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        char chunk[512];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

std::optional<std::string> AppProcess::waitFor(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The time left is worked out afresh for each line, so a chatty child cannot stretch the
        // timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = nextLine(static_cast<int>(left.count()));
        if (!line) return std::nullopt;
        if (line->rfind(prefix, 0) == 0) return line;
    }
}

bool AppProcess::waitForAll(std::vector<std::string> prefixes, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!prefixes.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const auto line = nextLine(static_cast<int>(left.count()));
        if (!line) return false;
        // One line can settle several prefixes: "held by x" strikes off both "held" and "held by".
        // An empty list succeeds without reading.
        std::erase_if(prefixes, [&](const std::string& p) { return line->rfind(p, 0) == 0; });
    }
    return true;
}

}  // namespace vmtest
