/*
 * Tests the request for input access and the facts read about the system. The access tests replace
 * pkexec with a shell script that records its arguments, writes a chosen error text and ends with
 * a chosen status; requestWith() runs the Qt event loop until the callback delivers the outcome.
 * The remaining tests feed os-release text and folder settings straight to the functions that
 * interpret them.
 */
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux_desktop/pkexec_permission_helper.hpp"
#include "platform/linux_desktop/system_info.hpp"

namespace clickvane {
namespace {

/// A stand-in launcher: a script that records its arguments and ends as told.
std::filesystem::path launcher(const QTemporaryDir& folder, const std::string& body) {
    std::filesystem::path path = folder.path().toStdString() + "/launcher";
    // The arguments go one per line into "args" beside the script, and then body decides the error
    // text and the exit status. The stream is a temporary, so the file is closed before anyone
    // runs it; Linux refuses to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                        << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

PermissionHelper::Outcome requestWith(PkexecPermissionHelper& permission) {
    std::optional<PermissionHelper::Outcome> outcome;
    permission.request([&](PermissionHelper::Outcome o) { outcome = std::move(o); });
    // The outcome arrives from the event loop, so the wait has to process events rather than just
    // sleep.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    // After a timeout the caller gets a default outcome to compare, not an empty optional to
    // dereference.
    return outcome.value_or(PermissionHelper::Outcome{});
}

TEST(PkexecPermissionHelper, TheLaunchersExitSaysWhatHappened) {
    // Status 127 covers several failures, so the error text tells them apart: a missing agent
    // gives the terminal hint, anything else the text after the "Error executing" prefix. Status 3
    // is reported with its number and the whole text.
    const struct {
        const char* body;
        PermissionHelper::Outcome outcome;
    } cases[] = {
        {"exit 0", {true, "Input access granted"}},
        {"exit 126", {false, "Cancelled"}},
        {"echo 'Error executing command as another user: No authentication agent found.' >&2\n"
         "exit 127",
         {false, "No password dialog is available: run scripts/run from a terminal"}},
        {"echo 'Error executing command as another user: Not authorized' >&2\nexit 127",
         {false, "Not authorized"}},
        {"echo 'udevadm: not found' >&2\nexit 3",
         {false, "The input-access helper failed (exit status 3): udevadm: not found"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        // The helper's path reaches the launcher as one argument, never through a shell.
        std::filesystem::path helper = folder.path().toStdString() + "/the helper; rm -rf x";
        std::ofstream(helper) << "";
        PkexecPermissionHelper permission(helper, launcher(folder, c.body));
        EXPECT_EQ(requestWith(permission), c.outcome) << c.body;
        std::ifstream args(folder.path().toStdString() + "/args");
        std::string line;
        std::getline(args, line);
        // Had a shell split the path, this first line would end at "the" or at the semicolon.
        EXPECT_EQ(line, helper.string());
    }
}

TEST(PkexecPermissionHelper, MissingHelperOrLauncherIsDescribed) {
    // "sh" can be started, so the missing helper is the one thing left to report.
    PkexecPermissionHelper noHelper("/nonexistent/clickvane-input-access", "sh");
    EXPECT_EQ(
        requestWith(noHelper),
        (PermissionHelper::Outcome{
            false, "The input-access helper is missing: /nonexistent/clickvane-input-access"}));

    QTemporaryDir folder;
    std::filesystem::path helper = folder.path().toStdString() + "/helper";
    std::ofstream(helper) << "";
    PkexecPermissionHelper noLauncher(helper, "no-such-launcher-here");
    const PermissionHelper::Outcome outcome = requestWith(noLauncher);
    EXPECT_FALSE(outcome.granted);
    // rfind with position 0 tests for a prefix. The reason after the colon is the system's wording
    // and is left open.
    EXPECT_EQ(outcome.text.rfind("Could not run no-such-launcher-here: ", 0), 0u) << outcome.text;
}

TEST(PkexecPermissionHelper, AsksOnItsOwnOncePerSession) {
    QTemporaryDir folder;
    const std::filesystem::path marker = folder.path().toStdString() + "/asked";
    PkexecPermissionHelper first("/helper", "pkexec", marker);
    EXPECT_TRUE(first.firstAutomaticRequest());
    EXPECT_FALSE(first.firstAutomaticRequest());
    // A later run of the program in the same session finds the marker.
    PkexecPermissionHelper later("/helper", "pkexec", marker);
    EXPECT_FALSE(later.firstAutomaticRequest());
    // Without a marker path nothing carries over from the objects above, so a new object may ask
    // again.
    PkexecPermissionHelper unmarked("/helper");
    EXPECT_TRUE(unmarked.firstAutomaticRequest());
}

TEST(SystemInfo, PrettyNameIsUnquoted) {
    struct Case {
        const char* text;
        const char* name;
    };
    // The cases cover double quotes, single quotes, no quotes and escaped quotes inside a value.
    // NAME alone gives an empty result, so it is no substitute for PRETTY_NAME.
    for (const Case& c : std::initializer_list<Case>{
             {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
              "Debian GNU/Linux 12 (bookworm)"},
             {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
             {"PRETTY_NAME=Plain\n", "Plain"},
             {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
             {"NAME=x\n", ""},
         }) {
        EXPECT_EQ(prettyName(c.text), c.name) << c.text;
    }
}

TEST(SystemInfo, OsDescriptionNamesTheDistributionAndTheKernel) {
    QTemporaryDir folder;
    std::filesystem::path osRelease = folder.path().toStdString() + "/os-release";
    std::ofstream(osRelease) << "PRETTY_NAME=\"Test OS 1\"\n";
    std::string description = osDescription(osRelease);
    // The kernel release differs between machines, so the comparison stops after "Linux ".
    EXPECT_EQ(description.rfind("Test OS 1, Linux ", 0), 0u) << description;
}

TEST(SystemInfo, RecordingsFolderFollowsTheBaseDirectoryRules) {
    // An absolute data folder is used as it is. A relative one is ignored in favour of
    // .local/share under the home folder, and with no home to fall back on the result is nullopt.
    EXPECT_EQ(recordingsFolder("/data", "/home/u"),
              std::filesystem::path("/data/Clickvane/recordings"));
    EXPECT_EQ(recordingsFolder("relative", "/home/u"),
              std::filesystem::path("/home/u/.local/share/Clickvane/recordings"));
    EXPECT_EQ(recordingsFolder("", nullptr), std::nullopt);
}

}  // namespace
}  // namespace clickvane
