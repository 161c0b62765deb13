/*
 * Checks how ProcRunningPrograms reads a /proc tree. The fixture builds a small fake tree in a
 * temporary folder, with one numbered folder per process, and hands its path to the class.
 * namesOf() then reduces the answer to names, which are compared without regard to order. A last
 * test uses the default root and looks for the test program itself.
 */
#include "platform/linux_desktop/proc_running_programs.hpp"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace clickvane {
namespace {

using Names = std::vector<std::string>;
using ::testing::UnorderedElementsAre;

std::vector<Names> namesOf(const std::vector<RunningPrograms::Program>& programs) {
    std::vector<Names> names;
    for (const auto& program : programs)
        names.push_back(program.names);
    return names;
}

/// A /proc of the test's own making.
class ProcTest : public ::testing::Test {
  protected:
    std::filesystem::path root() const { return folder.path().toStdString(); }

    // The links get numbers from 3 up, so the first path in open becomes fd/3. A link may point at
    // a path that does not exist, so no real input device is needed.
    void process(const std::string& pid, const std::string& comm, const std::string& cmdline,
                 std::vector<std::filesystem::path> open = {}) {
        std::filesystem::path dir = root() / pid;
        std::filesystem::create_directories(dir / "fd");
        std::ofstream(dir / "comm") << comm << "\n";
        std::ofstream(dir / "cmdline", std::ios::binary) << cmdline;
        for (size_t i = 0; i < open.size(); ++i) {
            std::filesystem::create_symlink(open[i], dir / "fd" / std::to_string(i + 3));
        }
    }

    QTemporaryDir folder;
};

TEST_F(ProcTest, ListsEveryNameAProgramGoesBy) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes that end each argument; a plain literal would be cut at the
    // first one.
    process("1", "systemd", "/sbin/init\0splash\0"s);
    // The kernel keeps 15 characters of a comm, hence "input-remapper-". The full name has to come
    // from the script that python3 runs.
    process("42", "input-remapper-",
            "/usr/bin/python3\0/usr/bin/input-remapper-service\0--debug\0"s);
    // An equal comm and command give one name, and the file argument gives none.
    process("43", "vim", "vim\0keyd.conf\0"s);
    process("2", "kthreadd", "");  // a kernel thread has no command line
    // A file that fails when read, as those of a process that just ended do.
    std::filesystem::create_directories(root() / "3" / "cmdline");
    std::filesystem::create_directories(root() / "self-not-a-pid");

    EXPECT_THAT(namesOf(ProcRunningPrograms(root()).list()),
                UnorderedElementsAre(Names{"systemd", "init"},
                                     Names{"input-remapper-", "python3", "input-remapper-service"},
                                     Names{"vim"}));
}

TEST_F(ProcTest, FindsWhoHoldsADevice) {
    using namespace std::string_literals;
    process("7", "grabber", "/usr/local/bin/grabber\0"s, {"/dev/input/event7", "/dev/null"});
    process("8", "reader", "reader\0"s, {"/dev/input/event8"});
    // The test's own pid holds event7 too and must be left out of the answer.
    process(std::to_string(::getpid()), "clickvane", "clickvane\0"s, {"/dev/input/event7"});
    EXPECT_THAT(namesOf(ProcRunningPrograms(root()).holding("/dev/input/event7")),
                UnorderedElementsAre(Names{"grabber"}));
    EXPECT_TRUE(ProcRunningPrograms(root()).holding("/dev/input/event9").empty());
    EXPECT_TRUE(ProcRunningPrograms(root() / "missing").list().empty());
}

TEST(ProcRunningPrograms, SeesThisProcess) {
    bool found = false;
    for (const auto& program : ProcRunningPrograms().list()) {
        // At 28 characters this name cannot fit in comm, so the match depends on the command line.
        // Renaming the test binary breaks this check.
        found = found || std::ranges::find(program.names, "platform_linux_desktop_tests") !=
                             program.names.end();
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace clickvane
