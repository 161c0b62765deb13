/*
 * Checks the helpers that create folders closed to other users and read files found there. Every
 * test works in a fresh temporary folder, puts something in the way of a helper and compares the
 * result with an errno value or a problem text. Some cases give a file or folder to another user,
 * which takes root; without that right they are skipped, so an ordinary run covers less than one
 * as root.
 */
#include "support/private_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

namespace clickvane {
namespace {

namespace fs = std::filesystem;

// The text "is owned by uid 65534" expected below repeats this number, so the two must change
// together.
constexpr uid_t kNobody = 65534;

class PrivateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "clickvane-private-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

// lstat describes a symbolic link itself and not its target. The mask drops the file type and
// keeps the permission bits.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(PrivateFolderTest, MakesMissingFoldersPrivateAndLeavesOthersAlone) {
    // mkdtemp creates the folder as 0700. Widening it first makes a wrongly tightened mode
    // visible, since 0700 would look the same either way.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    EXPECT_EQ(makeFolders(root_ / "a" / "b"), 0);
    EXPECT_EQ(modeOf(root_), 0755u);
    EXPECT_EQ(modeOf(root_ / "a"), 0700u);
    EXPECT_EQ(modeOf(root_ / "a" / "b"), 0700u);
    std::ofstream(root_ / "file") << "x";
    // A regular file in the middle of the path is reported as an errno value.
    EXPECT_EQ(makeFolders(root_ / "file" / "c"), ENOTDIR);
}

// What another user may have put where a per-user folder in /tmp is made.
TEST_F(PrivateFolderTest, OnlyAFolderOfOurOwnThatNobodyElseReachesIsFit) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        const char* placed;
        std::function<bool(const fs::path&)> place;  // false: cannot be set up here
        std::string problem;                         // empty: fit
    };
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) { return true; }, ""},
        {"our 0700 folder", [](const fs::path& p) { return ::mkdir(p.c_str(), 0700) == 0; }, ""},
        {"a 0777 folder",
         [](const fs::path& p) {
             // mkdir's mode is cut by the umask: 0777 under a umask of 022 would become 0755.
             // chmod sets the exact mode.
             return ::mkdir(p.c_str(), 0700) == 0 && ::chmod(p.c_str(), 0777) == 0;
         },
         "is open to other users"},
        {"a symbolic link to a folder",
         [&](const fs::path& p) { return ::symlink(elsewhere.c_str(), p.c_str()) == 0; },
         "is a symbolic link"},
        {"a file", [](const fs::path& p) { return std::ofstream(p).good(); }, "is not a folder"},
        {"another user's folder",
         [](const fs::path& p) {
             return ::mkdir(p.c_str(), 0700) == 0 && ::chown(p.c_str(), kNobody, kNobody) == 0;
         },
         "is owned by uid 65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placed);
        const fs::path folder = perUserFolder(root_, c.placed);
        if (!c.place(folder)) {
            // Root can set up every case, so a failed placement there is an error and not a reason
            // to skip.
            EXPECT_NE(::getuid(), 0u) << "only an unprivileged run may miss a placement";
            continue;  // giving a folder away takes root
        }
        const std::optional<std::string> problem = makePrivateFolder(folder);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, std::nullopt);
            EXPECT_EQ(modeOf(folder), 0700u);
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
    // The symbolic link pointed here, so an empty folder shows that nothing was created through
    // it.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(PrivateFolderTest, PerUserFolderCarriesTheUid) {
    EXPECT_EQ(perUserFolder("/tmp", "clickvane"),
              fs::path("/tmp/clickvane-" + std::to_string(::getuid())));
}

TEST_F(PrivateFolderTest, ReadsOnlyRegularFilesAndNeverWaits) {
    const fs::path file = root_ / "file", fifo = root_ / "fifo", link = root_ / "link";
    std::ofstream(file) << "hello";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    // Every failing read below must leave this text as it is; the check after them covers them all
    // at once.
    std::string out = "kept";
    EXPECT_EQ(readRegularFile(fifo, out, 100), EINVAL);  // returns at once: nobody writes to it
    EXPECT_EQ(readRegularFile(root_, out, 100), EINVAL);
    EXPECT_EQ(readRegularFile(root_ / "missing", out, 100), ENOENT);
    // "hello" has five bytes, one more than the limit of 4.
    EXPECT_EQ(readRegularFile(file, out, 4), EFBIG);
    // The last argument forbids following a link. The default follows it, as the successful read
    // at the end shows.
    EXPECT_EQ(readRegularFile(link, out, 100, false), ELOOP);
    if (::chown(file.c_str(), kNobody, kNobody) == 0) {
        // Root could open this file, so the refusal comes from the function's own check of the
        // owner. The file is then given back, or the final read would fail too.
        EXPECT_EQ(readRegularFile(file, out, 100), EPERM);
        ASSERT_EQ(::chown(file.c_str(), ::getuid(), ::getgid()), 0);
    }
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(readRegularFile(link, out, 100), 0);
    EXPECT_EQ(out, "hello");
}

}  // namespace
}  // namespace clickvane
