/*
 * Launches the real program headless once for each entry in a table of obstacles planted where it
 * keeps its lock, socket, log, settings and autostart entry, and checks that it still starts and
 * quits. Scene supplies the paths, the small helpers plant a FIFO, link or foreign file there, and
 * runIn drives the child process and collects its output. The fixture rebuilds the scene before
 * each launch, so planting must come after reset() and before runIn(). Afterwards the other user's
 * files are compared with what was written to them. Changing ownership takes root, so other users
 * skip the test.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/json/settings_json.hpp"
#include "core/settings.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t kOther = 65534;  // another user: nobody
// Upper limits rather than fixed waits: a child stuck on a planted FIFO fails its case when the
// limit passes, while a quick one is not slowed.
constexpr auto kStartBound = std::chrono::seconds(30);
constexpr auto kQuitBound = std::chrono::seconds(10);
const std::string kTheirs = "theirs\n";

// Settings that would show if they were loaded: correction switched off.
std::string theirSettings() {
    clickvane::Settings off;
    off.enabled = false;
    return clickvane::SettingsDocument::encode(off).value();
}
const std::string kTheirSettings = theirSettings();

// A missing file reads as an empty string, so a comparison with the expected text also catches
// removal. Opening a FIFO here would block, so callers must know the path is not one.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A home, a temporary folder every user may write to, and files of another user's.
struct Scene {
    // Stays empty until SetUp has made the folder; TearDown relies on that.
    fs::path root;
    fs::path home() const { return root / "home"; }
    fs::path tmp() const { return root / "tmp"; }
    // The child runs under the same user id as the test, so the number matches on both sides: for
    // root the folder is tmp/clickvane-0.
    fs::path runtime() const { return tmp() / ("clickvane-" + std::to_string(::getuid())); }
    fs::path theirs() const { return root / "others" / "file"; }
    fs::path theirSettings() const { return root / "others" / "settings.json"; }
    fs::path theirFolder() const { return root / "others" / "folder"; }
    fs::path log() const { return home() / ".local" / "state" / "Clickvane" / "tap-health.log"; }
    fs::path autostart() const {
        return home() / ".config" / "autostart" / (std::string(CLICKVANE_APP_ID) + ".desktop");
    }
    fs::path settings() const { return home() / ".config" / "Clickvane" / "settings.v2.json"; }
    fs::path lock() const { return runtime() / (std::string(CLICKVANE_APP_ID) + ".lock"); }
    fs::path socket() const { return runtime() / (std::string(CLICKVANE_APP_ID) + ".socket"); }
};

// lchown changes a link itself rather than its target, so a planted link can belong to the other
// user too.
bool giveAway(const fs::path& path) {
    return ::lchown(path.c_str(), kOther, kOther) == 0;
}

// A plain open of a FIFO for reading waits until someone opens it for writing, and nobody here
// does, so a careless open shows up as a launch that never gets to its status line.
bool fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    return ::mkfifo(path.c_str(), 0666) == 0;
}

// create_symlink throws on failure, so the constant result only lets the call stand in an &&
// chain.
bool linkTo(const fs::path& path, const fs::path& target) {
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
    return true;
}

bool foreignFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    // The mode is set explicitly because the umask would strip write bits from a newly created
    // file.
    return ::chmod(path.c_str(), 0666) == 0 && giveAway(path);
}

/// The folder made first by another user, open to all, with a lock naming PID 1.
bool foreignOpenFolder(const fs::path& path) {
    // PID 1 is always running, so a program that believed this lock would take another copy of
    // itself to be alive.
    fs::create_directories(path);
    std::ofstream(path / (std::string(CLICKVANE_APP_ID) + ".lock")) << "1\n";
    return ::chmod(path.c_str(), 0777) == 0 &&
           giveAway(path / (std::string(CLICKVANE_APP_ID) + ".lock")) && giveAway(path);
}

// Both flags stay false if the pipe or the spawn fails. quit means the child ended within its
// limit, without having to be killed.
struct Launch {
    std::string output;
    bool started = false;
    bool quit = false;
};

/// Starts the program headless in the scene, waits for its first status line,
/// asks it to quit as the desktop would, and waits for it to end.
Launch runIn(const Scene& scene) {
    int pipe[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child; the copies made by
    // dup2 as 1 and 2 stay open. With the parent's writing end closed after the spawn, end of file
    // then means that the child's side has let go of its output.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    // The environment is built from nothing, so the tester's own home and XDG folders cannot leak
    // in, and the bus addresses name a socket that does not exist.
    std::vector<std::string> environment = {"HOME=" + scene.home().string(),
                                            "TMPDIR=" + scene.tmp().string(), "PATH=/usr/bin:/bin",
                                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"};
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LANG"}) {
        if (const char* value = std::getenv(passed))
            environment.push_back(std::string(passed) + "=" + value);
    }
    // These pointers lead into the strings of environment, which must not change from here until
    // the spawn.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = CLICKVANE_EXECUTABLE, headless = "--headless";
    char* argv[] = {program.data(), headless.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    Launch run;
    if (spawned != 0) {
        ::close(pipe[0]);
        return run;
    }
    // Collects output until done() holds, the limit passes or the pipe ends. Polling in slices of
    // 100 ms lets both conditions be checked again while the child is silent, and reading only
    // after poll reports something keeps read from blocking.
    auto readFor = [&](Clock::duration bound, const std::function<bool()>& done) {
        const auto until = Clock::now() + bound;
        while (!done() && Clock::now() < until) {
            pollfd p{pipe[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
            if (count <= 0) return;
            run.output.append(buffer, size_t(count));
        }
    };
    int status = 0;
    // Returns true once, when it reaps the child; a further call would not match pid, so the loop
    // below stops at the first true. Until then the process number cannot be reused, so the
    // signals reach this child only.
    auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
    readFor(kStartBound, [&] { return run.output.find("status:") != std::string::npos; });
    run.started = run.output.find("status:") != std::string::npos;
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + kQuitBound;
    // Output is still drained while waiting, since a child blocked on a full pipe could not finish
    // quitting.
    while (!(run.quit = ended()) && Clock::now() < until)
        readFor(std::chrono::milliseconds(100), [] { return false; });
    if (!run.quit) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Picks up the last output left in the pipe after the child ended.
    readFor(std::chrono::milliseconds(200), [] { return false; });
    ::close(pipe[0]);
    return run;
}

class HostilePlacement : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "planting another user's files takes root";
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "clickvane-hostile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scene_.root = pattern;
        // mkdtemp makes the folder 0700, which would keep other users from reaching the shared tmp
        // inside it.
        ASSERT_EQ(::chmod(scene_.root.c_str(), 0755), 0);
    }
    void TearDown() override {
        // Runs after a skip or a failed mkdtemp as well, when there is nothing to remove.
        // remove_all deletes links without following them.
        if (!scene_.root.empty()) fs::remove_all(scene_.root);
    }

    /// A fresh scene: an empty private home, a sticky /tmp open to all, and another user's files.
    void reset() {
        for (const fs::path& part : {scene_.home(), scene_.tmp(), scene_.root / "others"})
            fs::remove_all(part);
        fs::create_directories(scene_.home());
        ::chmod(scene_.home().c_str(), 0700);
        fs::create_directories(scene_.tmp());
        ::chmod(scene_.tmp().c_str(), 01777);
        // Also creates the parent folder that the two files below need.
        fs::create_directories(scene_.theirFolder());
        std::ofstream(scene_.theirs()) << kTheirs;
        std::ofstream(scene_.theirSettings()) << kTheirSettings;
        for (const fs::path& path :
             {scene_.theirs(), scene_.theirSettings(), scene_.theirFolder()}) {
            ::chmod(path.c_str(), fs::is_directory(path) ? 0777 : 0666);
            giveAway(path);
        }
    }

    Scene scene_;
};

TEST_F(HostilePlacement, StartAndQuitFinishAndNothingOfAnotherUsersIsReadOrWritten) {
    const Scene& s = scene_;
    struct Case {
        const char* placed;
        std::function<bool()> plant;
        bool unreachable = false;  // later launches cannot find this one
    };
    // The lambdas run only after reset(), so mkdir finds no runtime folder yet; it would fail on
    // an existing one and stop the test at ASSERT_TRUE.
    const std::vector<Case> cases = {
        {"nothing", [] { return true; }},
        {"runtime folder: another user's, open to all, a lock naming PID 1",
         [&] { return foreignOpenFolder(s.runtime()); }, true},
        {"runtime folder: a link to another user's folder",
         [&] { return linkTo(s.runtime(), s.theirFolder()) && giveAway(s.runtime()); }, true},
        {"runtime folder: a FIFO", [&] { return fifo(s.runtime()); }, true},
        {"lock: a FIFO", [&] { return ::mkdir(s.runtime().c_str(), 0700) == 0 && fifo(s.lock()); },
         true},
        {"lock: a link to another user's file",
         [&] { return ::mkdir(s.runtime().c_str(), 0700) == 0 && linkTo(s.lock(), s.theirs()); },
         true},
        {"socket: a FIFO",
         [&] { return ::mkdir(s.runtime().c_str(), 0700) == 0 && fifo(s.socket()); }},
        {"socket: a link to another user's file",
         [&] { return ::mkdir(s.runtime().c_str(), 0700) == 0 && linkTo(s.socket(), s.theirs()); }},
        {"tap-health log: a FIFO", [&] { return fifo(s.log()); }},
        {"tap-health log: a link to another user's file",
         [&] { return linkTo(s.log(), s.theirs()); }},
        {"tap-health log: another user's file", [&] { return foreignFile(s.log(), kTheirs); }},
        {"tap-health folder: open to all",
         [&] {
             fs::create_directories(s.log().parent_path());
             // The folder is made and opened up first; foreignFile then finds it in place and
             // leaves its mode alone.
             return ::chmod(s.log().parent_path().c_str(), 0777) == 0 &&
                    foreignFile(s.log(), kTheirs);
         }},
        {"autostart entry: a FIFO", [&] { return fifo(s.autostart()); }},
        {"autostart entry: a link to another user's file",
         [&] { return linkTo(s.autostart(), s.theirs()); }},
        {"settings: a FIFO", [&] { return fifo(s.settings()); }},
        {"settings: a link to another user's settings",
         [&] { return linkTo(s.settings(), s.theirSettings()); }},
        {"settings: another user's file",
         [&] { return foreignFile(s.settings(), kTheirSettings); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placed);
        reset();
        ASSERT_TRUE(c.plant());
        const Launch run = runIn(s);
        EXPECT_TRUE(run.started) << run.output;
        EXPECT_TRUE(run.quit) << run.output;
        // The planted settings have correction switched off, so loading them would not give this
        // line.
        EXPECT_NE(run.output.find("status: enabled yes"), std::string::npos) << run.output;
        // Checked in both directions: a FIFO as the lock must bring the message, a FIFO as the
        // socket must not.
        EXPECT_EQ(run.output.find("cannot find this one") != std::string::npos, c.unreachable)
            << run.output;
        EXPECT_EQ(contents(s.theirs()), kTheirs);
        EXPECT_EQ(contents(s.theirSettings()), kTheirSettings);
        // Anything created through the runtime folder's link would turn up here.
        EXPECT_TRUE(fs::is_empty(s.theirFolder()));
        // symlink_status looks at the entry itself, so links and FIFOs drop out before contents()
        // opens anything. A file still holding the other user's text was not replaced, which
        // leaves only logs the program wrote to be held to mode 0600.
        if (fs::exists(fs::symlink_status(s.log())) &&
            fs::is_regular_file(fs::symlink_status(s.log())) && contents(s.log()) != kTheirs) {
            struct stat info {};
            ASSERT_EQ(::stat(s.log().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    }
}

}  // namespace
