/*
 * Checks that SpawnWorkspace starts programs with the exact arguments given, picks the right way
 * to open an application, and copes with programs that cannot start. A recorder script takes the
 * place of both helper programs; since children run on their own, recorded waits for the file the
 * script leaves behind.
 */
#include "platform/linux/spawn_workspace.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace clickvane {
namespace {

namespace fs = std::filesystem;

/// A folder with a recorder: a program that writes the arguments it got, NUL-separated, to the
/// file "args" beside it.
class SpawnWorkspaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "clickvane-spawn-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        recorder_ = folder_ / "recorder with space";
        // Writing to a temporary name and renaming it keeps the waiting test from reading a
        // half-written file. The stream closes at the end of this statement, which matters because
        // Linux refuses to execute a file still open for writing.
        std::ofstream(recorder_) << "#!/bin/sh\n"
                                    "out=\"$(dirname \"$0\")/args\"\n"
                                    "printf '%s\\0' \"$0\" \"$@\" > \"$out.tmp\" && "
                                    "mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(recorder_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(folder_); }

    /// The arguments the recorder got, waiting for it to have run.
    std::vector<std::string> recorded() const {
        const fs::path args = folder_ / "args";
        // Waits up to 500 * 10 ms = 5 s. If the file does not appear, the result is empty and the
        // comparison fails.
        for (int i = 0; i < 500 && !fs::exists(args); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream file(args);
        std::vector<std::string> values;
        std::string value;
        while (std::getline(file, value, '\0'))
            values.push_back(value);
        return values;
    }

    SpawnWorkspace workspace() const {
        return SpawnWorkspace({.launcher = recorder_.string(), .urlOpener = recorder_.string()});
    }

    fs::path folder_;
    fs::path recorder_;
};

TEST_F(SpawnWorkspaceTest, ArgumentsReachTheChildUnchanged) {
    const std::string hostile = "https://example.com/a b?c=$(id)&d=`id`;rm -rf ~ | cat \"'*";
    workspace().openURL(hostile);
    EXPECT_EQ(recorded(), (std::vector<std::string>{recorder_.string(), hostile}));
}

TEST_F(SpawnWorkspaceTest, DesktopEntriesAreLaunchedAndProgramsRun) {
    workspace().openApplication("/usr/share/applications/my app;$(id).desktop");
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{recorder_.string(), "launch",
                                        "/usr/share/applications/my app;$(id).desktop"}));
    // Otherwise the next recorded call would find the old file and return before the new child has
    // run.
    fs::remove(folder_ / "args");

    workspace().openApplication(recorder_.string());
    EXPECT_EQ(recorded(), (std::vector<std::string>{recorder_.string()}));
    fs::remove(folder_ / "args");

    // Anything else is opened like a file.
    workspace().openApplication(folder_.string());
    // A folder also has its execute bit set, so that bit alone must not make it count as a
    // program.
    EXPECT_EQ(recorded(), (std::vector<std::string>{recorder_.string(), folder_.string()}));
}

TEST_F(SpawnWorkspaceTest, StartsAndReapsChildrenAndFailsQuietly) {
    const auto pid = SpawnWorkspace::spawnDetached({"true"});
    ASSERT_TRUE(pid);
    // The reaper collects it: once it has, the pid is no child of ours any more.
    bool reaped = false;
    for (int i = 0; i < 500 && !reaped; ++i) {
        // Signal 0 just tests whether the pid exists. An exited child that nobody has waited for
        // still does, so a failure here shows that it was collected.
        reaped = ::kill(*pid, 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reaped);
    EXPECT_FALSE(SpawnWorkspace::spawnDetached({"/nonexistent/program"}));
    EXPECT_FALSE(SpawnWorkspace::spawnDetached({}));
    SpawnWorkspace({.launcher = "/nonexistent/gio", .urlOpener = "/nonexistent/xdg-open"})
        .openURL("https://example.com");
}

}  // namespace
}  // namespace clickvane
