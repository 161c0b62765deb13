/*
 * Checks AutostartLoginItem against real files in a temporary folder, with one folder for the
 * user's entries and one for the system's. The tests write or enable an entry, then compare what
 * isEnabled reports with what lies on disk. Further tests cover quoting in the Exec line and how
 * the autostart folders follow from the environment values passed in.
 */
#include "platform/linux_desktop/autostart_login_item.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace clickvane {
namespace {

// Reads the bytes unchanged, newlines included, so whole entries can be compared. A file that
// can't be opened gives an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AutostartTest : public ::testing::Test {
  protected:
    std::filesystem::path root() const { return folder.path().toStdString(); }
    std::filesystem::path mine() const { return root() / "home" / "autostart"; }
    std::filesystem::path system() const { return root() / "xdg" / "autostart"; }
    std::filesystem::path entry() const { return mine() / "org.clickvane.Test.desktop"; }

    // Each call builds a new object over the same folders, so a test that calls it again sees what
    // the disk says and not what an earlier object remembers.
    AutostartLoginItem item() const {
        return AutostartLoginItem(mine(), {system()}, "org.clickvane.Test", "/usr/bin/clickvane");
    }

    // Creates a folder of its own for each test and removes it with its contents afterwards. The
    // folders below it don't exist at first, so the first test also needs setEnabled to create
    // them.
    QTemporaryDir folder;
};

TEST_F(AutostartTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    AutostartLoginItem login = item();
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(readFile(entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Clickvane\n"
              "Comment=Magic Mouse clicks by the finger that pressed\n"
              "Exec=\"/usr/bin/clickvane\"\n"
              "Icon=org.clickvane.Test\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n"
              "X-KDE-autostart-after=panel\n"
              "X-LXQt-Need-Tray=true\n");

    EXPECT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(login.setEnabled(false), std::nullopt);  // nothing to remove is no error
}

TEST_F(AutostartTest, EntriesSwitchedOffOrHiddenDoNotCount) {
    std::filesystem::create_directories(mine());
    for (const char* key : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before isEnabled reads it. Opening it again truncates, so the second key replaces the
        // first.
        std::ofstream(entry()) << "[Desktop Entry]\nType=Application\n" << key << "\n";
        EXPECT_FALSE(item().isEnabled()) << key;
    }
    // Hidden=true stands in the group of an action here, after the main group has ended, so it
    // must not switch the entry off.
    std::ofstream(entry()) << "[Desktop Entry]\nExec=x\n[Desktop Action hide]\nHidden=true\n";
    EXPECT_TRUE(item().isEnabled());  // only the main group decides
}

TEST_F(AutostartTest, AnEntryForEveryoneIsHiddenForThisUser) {
    std::filesystem::create_directories(system());
    std::ofstream(system() / "org.clickvane.Test.desktop") << "[Desktop Entry]\nExec=clickvane\n";
    AutostartLoginItem login = item();
    EXPECT_TRUE(login.isEnabled());
    // The system's entry stays where it is. Disabling has to write a user entry of the same file
    // name that hides it, since removing the user's own file would leave the system's in force.
    EXPECT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_NE(readFile(entry()).find("\nHidden=true\n"), std::string::npos);
    // The user entry now holds Hidden=true, so enabling has to replace that content and not merely
    // find that a file exists.
    EXPECT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_TRUE(login.isEnabled());
}

TEST_F(AutostartTest, FailureIsDescribedAndChangesNothing) {
    std::filesystem::create_directories(mine().parent_path());
    // A plain file takes the folder's name, so no entry can be created below it. Its parent has to
    // exist first, because a stream doesn't create folders.
    std::ofstream(mine()) << "a file where the folder should be";
    std::optional<std::string> error = item().setEnabled(true);
    ASSERT_TRUE(error);
    // The message has to name the path that failed, so the user can tell which one to look at.
    EXPECT_NE(error->find(mine().string()), std::string::npos) << *error;
    EXPECT_FALSE(item().isEnabled());

    // Without a folder for the user there is nowhere to write; the returned optional holding an
    // error is what counts as true here.
    AutostartLoginItem homeless(std::nullopt, {}, "org.clickvane.Test", "/usr/bin/clickvane");
    EXPECT_TRUE(homeless.setEnabled(true));
}

// What may lie where the entry goes: a FIFO is never waited on, and a link is
// replaced, never written through.
TEST_F(AutostartTest, OnlyARegularEntryIsReadAndNothingIsWrittenThroughALink) {
    const std::filesystem::path theirs = root() / "theirs";
    // The name a new entry may be written under before it takes its final place. A link waiting
    // there must not lead the write into the file it points to.
    const std::filesystem::path temporary = mine() / ".org.clickvane.Test.desktop.new";
    for (const char* placed : {"fifo", "link", "link at a temporary name"}) {
        SCOPED_TRACE(placed);
        // Clears what the previous round left, since mkfifo and create_symlink both fail if the
        // name is taken.
        std::filesystem::remove_all(mine());
        std::filesystem::create_directories(mine());
        std::ofstream(theirs) << "theirs\n";
        if (placed == std::string("fifo")) {
            ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink(theirs,
                                            placed == std::string("link") ? entry() : temporary);
        }
        AutostartLoginItem login = item();
        // Opening a FIFO for reading normally blocks until a writer comes, so an isEnabled that
        // simply opened the entry would hang here.
        if (placed == std::string("fifo")) {
            EXPECT_FALSE(login.isEnabled());
        }
        EXPECT_EQ(login.setEnabled(true), std::nullopt);
        // symlink_status looks at the entry itself; following the link would report a regular file
        // even if the link were still there.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry())));
        EXPECT_TRUE(login.isEnabled());
        EXPECT_EQ(readFile(theirs), "theirs\n");
    }
}

TEST(AutostartEntry, ExecQuotesThePathAsTheFormatAsks) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Quoting happens in two layers. A quote, dollar sign or backtick gets a backslash, and the
    // file format doubles that backslash, so the file shows two before the character. One
    // backslash in the path becomes two and then four, and 100% becomes 100%%.
    for (const Case& c : std::initializer_list<Case>{
             {"/opt/Click vane/clickvane", "Exec=\"/opt/Click vane/clickvane\""},
             {"/opt/a\"b$c`d", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\""},
             {"/opt/100%/x\\y", "Exec=\"/opt/100%%/x\\\\\\\\y\""},
         }) {
        std::string text = AutostartLoginItem::entryText("id", c.path);
        // The newlines on both sides make this match a whole line, so extra text before or after
        // the value would fail.
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << c.path << "\n"
                                                                                   << text;
    }
}

TEST(AutostartFolders, FollowTheBaseDirectoryRules) {
    EXPECT_EQ(autostartFolder("/cfg", "/home/u"), std::filesystem::path("/cfg/autostart"));
    EXPECT_EQ(autostartFolder(nullptr, "/home/u"),
              std::filesystem::path("/home/u/.config/autostart"));
    EXPECT_EQ(autostartFolder(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(systemAutostartFolders(nullptr),
              std::vector<std::filesystem::path>{"/etc/xdg/autostart"});
    // The relative element is dropped, and the order of the others is kept.
    EXPECT_EQ(systemAutostartFolders("/a:relative:/b"),
              (std::vector<std::filesystem::path>{"/a/autostart", "/b/autostart"}));
}

}  // namespace
}  // namespace clickvane
