/*
 * Checks the store that keeps each preference key as a .json file in one folder, and the rule that
 * picks the folder. The store tests work on real files below a temporary directory made for each
 * test and removed after it. SetUp does not create the store's folder, so a first write has to.
 * Covered are replacing and removing entries, entries that cannot be read, a write that fails
 * half-way, and keys that are refused.
 */
#include "platform/linux/file_preferences.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/json/settings_json.hpp"
#include "core/settings_store.hpp"

namespace clickvane {
namespace {

namespace fs = std::filesystem;

class FilePreferencesStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "clickvane-prefs-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer, and root_
        // can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path folder() const { return root_ / "config" / "Clickvane"; }

    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Reads the file without going through the store, so that a test sees the bytes actually on
    // disk.
    static std::string contents(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path root_;
};

TEST_F(FilePreferencesStoreTest, StoresOnePrivateFilePerKey) {
    FilePreferencesStore store(folder());
    EXPECT_EQ(store.data("settings.v2"), std::nullopt);
    ASSERT_TRUE(store.setData("settings.v2", "{\"a\":1}"));
    // The length is given because a plain literal would end at the null byte; all three bytes must
    // come back.
    ASSERT_TRUE(store.setData("settings.v1", std::string("b\0c", 3)));
    EXPECT_EQ(contents(folder() / "settings.v2.json"), "{\"a\":1}");
    EXPECT_EQ(store.data("settings.v1"), std::string("b\0c", 3));

    ASSERT_TRUE(store.setData("settings.v2", "replaced"));
    EXPECT_EQ(store.data("settings.v2"), "replaced");
    store.remove("settings.v1");
    // Removing an entry that is already gone must pass quietly.
    store.remove("settings.v1");
    EXPECT_EQ(store.data("settings.v1"), std::nullopt);
    EXPECT_EQ(filesInFolder(),
              std::vector<std::string>{"settings.v2.json"});  // no temporary left behind

    for (const fs::path& path : {folder().parent_path(), folder(), folder() / "settings.v2.json"}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0077, 0u) << path;  // nothing for group or others
    }
}

TEST_F(FilePreferencesStoreTest, WhatCannotBeReadIsNoEntry) {
    // A folder with something in it takes the place of the entry's file, so it cannot be read as a
    // document, nor cleared away by a plain remove.
    fs::create_directories(folder() / "settings.v2.json" / "inside");
    FilePreferencesStore store(folder());
    EXPECT_EQ(store.data("settings.v2"), std::nullopt);
    EXPECT_FALSE(store.setData("settings.v2", "x"));  // a folder cannot be replaced by a file
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"settings.v2.json"});

    std::ofstream(root_ / "plain-file") << "x";
    FilePreferencesStore misplaced(root_ / "plain-file");
    EXPECT_EQ(misplaced.data("settings.v2"), std::nullopt);
    EXPECT_FALSE(misplaced.setData("settings.v2", "x"));

    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a store
    // that opened it plainly would hang.
    ASSERT_EQ(::mkfifo((folder() / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(store.data("fifo"), std::nullopt);  // and does not block

    // One byte above the limit. The write is accepted; it is reading that enforces the size.
    ASSERT_TRUE(store.setData("huge", std::string(FilePreferencesStore::kMaxEntryBytes + 1, ' ')));
    EXPECT_EQ(store.data("huge"), std::nullopt);  // and does not fill memory
}

// The process's file-size limit makes the write fail half-way, even for root.
TEST_F(FilePreferencesStoreTest, AFailedWriteLeavesThePreviousDocumentWhole) {
    FilePreferencesStore store(folder());
    ASSERT_TRUE(store.setData("settings.v2", "previous"));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, because an ordinary process could not raise the hard limit
    // again afterwards.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after the limit and the handler are restored, since they apply to
    // the whole process, the test's own output included.
    bool stored = store.setData("settings.v2", std::string(10000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(store.data("settings.v2"), "previous");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"settings.v2.json"});
}

TEST_F(FilePreferencesStoreTest, KeysCannotLeaveTheFolder) {
    FilePreferencesStore store(folder());
    for (const std::string& key : std::vector<std::string>{"", "a/b", "../settings", "..",
                                                           ".hidden", std::string("a\0b", 3)}) {
        EXPECT_THROW(store.data(key), std::invalid_argument) << key;
        EXPECT_THROW(store.setData(key, "x"), std::invalid_argument) << key;
        EXPECT_THROW(store.remove(key), std::invalid_argument) << key;
    }
    // The refused calls must not even have created the folder.
    EXPECT_FALSE(fs::exists(folder()));
}

// The temporary file of a write is named after the key, with more around it.
TEST_F(FilePreferencesStoreTest, KeysAreNoLongerThanTheirTemporaryFileAllows) {
    FilePreferencesStore store(folder());
    const std::string longest(FilePreferencesStore::kMaxKeyLength, 'k');
    // The longest key must survive a real write, so the limit has to leave room for what the
    // temporary file's name adds.
    EXPECT_TRUE(store.setData(longest, "x"));
    EXPECT_EQ(store.data(longest), "x");
    const std::string tooLong = longest + "k";
    EXPECT_THROW(store.data(tooLong), std::invalid_argument);
    EXPECT_THROW(store.setData(tooLong, "x"), std::invalid_argument);
    EXPECT_THROW(store.remove(tooLong), std::invalid_argument);
}

TEST_F(FilePreferencesStoreTest, HoldsTheSettingsDocument) {
    FilePreferencesStore store(folder());
    Settings settings;
    settings.click.swapButtons = true;
    settings.battery.lowThreshold = 20;
    SettingsStore::save(settings, store);
    // Comparing the file itself also pins the key under which the settings are saved.
    EXPECT_EQ(contents(folder() / "settings.v2.json"), SettingsDocument::encode(settings));
    EXPECT_EQ(SettingsStore::load(store), settings);
}

TEST(PreferencesFolder, FollowsTheBaseDirectoryConvention) {
    struct Row {
        const char* xdgConfigHome;
        const char* home;
        std::optional<fs::path> expected;
    };
    // An absolute first path wins. Unset, empty or relative, it gives way to .config under the
    // home folder, which must be absolute too; otherwise there is no folder.
    const Row rows[] = {
        {"/x/config", "/home/u", fs::path("/x/config/Clickvane")},
        {nullptr, "/home/u", fs::path("/home/u/.config/Clickvane")},
        {"", "/home/u", fs::path("/home/u/.config/Clickvane")},
        {"relative", "/home/u", fs::path("/home/u/.config/Clickvane")},
        {"/x/config", nullptr, fs::path("/x/config/Clickvane")},
        {nullptr, nullptr, std::nullopt},
        {"", "relative", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(preferencesFolder(row.xdgConfigHome, row.home), row.expected)
            << (row.xdgConfigHome ? row.xdgConfigHome : "(unset)") << ", "
            << (row.home ? row.home : "(unset)");
    }
}

}  // namespace
}  // namespace clickvane
