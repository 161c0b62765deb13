#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux_desktop/pkexec_permission_helper.hpp"
#include "platform/linux_desktop/system_info.hpp"

namespace clickvane {
namespace {

TEST(PkexecPermissionHelper, RunsTheHelperThroughTheLauncherWithoutAShell) {
    QTemporaryDir folder;
    // "touch" stands in for pkexec: it gets exactly the helper's path, spaces and all.
    std::filesystem::path helper = folder.path().toStdString() + "/the helper; rm -rf x";
    PkexecPermissionHelper permission(helper, "touch");
    EXPECT_EQ(permission.request(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(helper); }, 5000));
}

TEST(PkexecPermissionHelper, MissingLauncherIsDescribed) {
    PkexecPermissionHelper permission("/usr/libexec/helper", "no-such-launcher-here");
    std::optional<std::string> error = permission.request();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "could not run no-such-launcher-here: No such file or directory");
}

TEST(SystemInfo, PrettyNameIsUnquoted) {
    struct Case {
        const char* text;
        const char* name;
    };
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
    EXPECT_EQ(description.rfind("Test OS 1, Linux ", 0), 0u) << description;
}

TEST(SystemInfo, RecordingsFolderFollowsTheBaseDirectoryRules) {
    EXPECT_EQ(recordingsFolder("/data", "/home/u"),
              std::filesystem::path("/data/Clickvane/recordings"));
    EXPECT_EQ(recordingsFolder("relative", "/home/u"),
              std::filesystem::path("/home/u/.local/share/Clickvane/recordings"));
    EXPECT_EQ(recordingsFolder("", nullptr), std::nullopt);
}

}  // namespace
}  // namespace clickvane
