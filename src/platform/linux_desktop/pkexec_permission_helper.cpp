/*
 * Runs the helper through the launcher and turns the way that run ends into an Outcome with a text
 * for the user. A request first checks that the helper exists, then starts a QProcess and returns;
 * the answer comes later from one of two signal handlers, which share the callback. Separately, a
 * marker file records whether an automatic request was already made.
 */
#include "platform/linux_desktop/pkexec_permission_helper.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QProcess>

#include <cerrno>
#include <memory>

namespace clickvane {

namespace {

// pkexec's own exit codes: the dialog was dismissed, or no authorization was
// obtained (not allowed, or nobody could ask).
constexpr int kDismissed = 126;
constexpr int kNotAuthorized = 127;

// The last line that has text, with trailing newlines and spaces dropped first: "a\nb \n" gives
// "b".
std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' '))
        trimmed.pop_back();
    const size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

}  // namespace

PermissionHelper::Outcome PkexecPermissionHelper::outcomeOf(int exitCode,
                                                            const std::string& errors) {
    // The launcher passes on the helper's own exit code when the helper ran, so 0 means that the
    // helper itself succeeded.
    if (exitCode == 0) return {.granted = true, .text = "Input access granted"};
    if (exitCode == kDismissed) return {.granted = false, .text = "Cancelled"};
    if (exitCode == kNotAuthorized) {
        // Exit code 127 covers both a refusal and a desktop with no password dialog; only the
        // error text tells them apart.
        if (errors.find("No authentication agent found") != std::string::npos)
            return {.granted = false,
                    .text = "No password dialog is available: run scripts/run from a terminal"};
        return {.granted = false, .text = "Not authorized"};
    }
    std::string text =
        "The input-access helper failed (exit status " + std::to_string(exitCode) + ")";
    if (std::string line = lastLine(errors); !line.empty()) text += ": " + line;
    return {.granted = false, .text = text};
}

void PkexecPermissionHelper::request(std::function<void(Outcome)> done) {
    std::error_code ignored;
    // A failed lookup counts as a missing helper too. In that case `done` runs before request()
    // returns, so callers must be ready for an immediate answer.
    if (!std::filesystem::exists(helper_, ignored)) {
        done({.granted = false, .text = "The input-access helper is missing: " + helper_.string()});
        return;
    }
    // An argument vector, never a shell.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(launcher_));
    process->setArguments({QString::fromStdString(helper_.string())});
    process->setStandardOutputFile(QProcess::nullDevice());
    // Both handlers below need the one callback, and lambdas stored by connect() share it through
    // this pointer.
    auto report = std::make_shared<std::function<void(Outcome)>>(std::move(done));
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int exitCode, QProcess::ExitStatus status) {
                         const std::string errors = process->readAllStandardError().toStdString();
                         (*report)(status == QProcess::CrashExit
                                       ? Outcome{.granted = false,
                                                 .text = "The input-access helper stopped "
                                                         "unexpectedly"}
                                       : outcomeOf(exitCode, errors));
                         // The process has no parent and frees itself. deleteLater() is needed
                         // because this handler runs inside the process's own signal.
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [launcher = launcher_, process, report](QProcess::ProcessError error) {
                         // A crash raises this signal as well as finished(). Only a failed start
                         // comes without finished(), so reporting anything else here would call
                         // the callback twice.
                         if (error != QProcess::FailedToStart) return;
                         (*report)({.granted = false,
                                    .text = "Could not run " + launcher + ": " +
                                            process->errorString().toStdString()});
                         process->deleteLater();
                     });
    process->start();
}

bool PkexecPermissionHelper::firstAutomaticRequest() {
    if (!sessionMarker_) return true;
    // Creating the marker exclusively is the test and the claim at once.
    const int fd = ::open(sessionMarker_->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a marker that already exists means an earlier request. On any other error, such as a
    // missing folder, the answer is true, so the user is still asked.
    if (fd < 0) return errno != EEXIST;
    ::close(fd);
    return true;
}

}  // namespace clickvane
