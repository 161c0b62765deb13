#include "platform/linux_desktop/proc_running_programs.hpp"

#include "platform/linux_desktop/read_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace clickvane {

namespace {

bool isProcessFolder(const std::filesystem::directory_entry& entry) {
    std::string name = entry.path().filename().string();
    return !name.empty() &&
           std::ranges::all_of(name, [](unsigned char c) { return std::isdigit(c); });
}

void addName(std::vector<std::string>& names, const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(name);
}

/// The program a process runs, by every name it goes by; none for a kernel thread.
std::optional<RunningPrograms::Program> programOf(const std::filesystem::path& process) {
    std::string commandLine = readFile(process / "cmdline");
    if (commandLine.empty()) return std::nullopt;
    std::vector<std::string> arguments;
    for (size_t start = 0; start < commandLine.size();) {
        size_t end = commandLine.find('\0', start);
        if (end == std::string::npos) end = commandLine.size();
        arguments.push_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
    RunningPrograms::Program program;
    std::string comm = readFile(process / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (!comm.empty()) program.names.push_back(comm);
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink(process / "exe", error);
    if (!error) addName(program.names, executable);
    addName(program.names, arguments[0]);
    // A script started through its #! line runs under the interpreter's path, and the kernel
    // names the process after the script, cut to 15 characters: take the script's whole name.
    if (arguments.size() > 1 && !comm.empty()) {
        std::filesystem::path script = arguments[1];
        if (script.filename().string().starts_with(comm)) addName(program.names, script);
    }
    return program;
}

/// Calls `visit` for each entry of `folder`; processes come and go while /proc is read, so a
/// folder that vanishes part way just ends the walk.
template <typename Visit>
void forEachEntry(const std::filesystem::path& folder, Visit visit) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        visit(*entries);
    }
}

}  // namespace

template <typename Visit>
void ProcRunningPrograms::forEachProcess(Visit visit) const {
    forEachEntry(root_, [&visit](const std::filesystem::directory_entry& entry) {
        if (isProcessFolder(entry)) visit(entry.path());
    });
}

std::vector<RunningPrograms::Program> ProcRunningPrograms::list() const {
    std::vector<Program> programs;
    forEachProcess([&programs](const std::filesystem::path& process) {
        if (auto program = programOf(process)) programs.push_back(std::move(*program));
    });
    return programs;
}

std::vector<RunningPrograms::Program> ProcRunningPrograms::holding(
    const std::filesystem::path& device) const {
    std::vector<Program> programs;
    const std::string self = std::to_string(::getpid());
    forEachProcess([&](const std::filesystem::path& process) {
        // This program's own reader is not what keeps the device from it.
        if (process.filename() == self) return;
        // Another user's process has no readable fd folder, and so shows nothing.
        bool holds = false;
        forEachEntry(process / "fd", [&](const std::filesystem::directory_entry& file) {
            std::error_code ignored;
            holds = holds || std::filesystem::read_symlink(file.path(), ignored) == device;
        });
        if (!holds) return;
        if (auto program = programOf(process)) programs.push_back(std::move(*program));
    });
    return programs;
}

}  // namespace clickvane
