/*
 * Tests what happens around program start: one instance holds a lock and listens, and a later
 * launch forwards its request to it. The lock tests separate three outcomes: lock taken, lock held
 * by another instance, and lock unusable, where the last one alone fills in a problem text.
 * Another test checks which fallback folders are accepted for the lock and socket. The final test
 * covers the follower that picks the new lines out of a rolling log.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

#include "log_follower.hpp"
#include "single_instance.hpp"

namespace {

TEST(SingleInstance, SecondLaunchHandsItsRequestToTheFirst) {
    QTemporaryDir folder;
    const QString name = "org.clickvane.Test";
    QString problem;
    auto held = SingleInstance::lock(folder.path(), name, problem);
    ASSERT_NE(held, nullptr);
    // The lock moves into the instance, which keeps it held while `first` lives. That is why the
    // second attempt below fails, even from the same process.
    SingleInstance first(folder.path(), name, std::move(held));
    ASSERT_TRUE(first.listen());
    // The spy must be connected before the request is sent, or the signal could be missed.
    QSignalSpy requests(&first, &SingleInstance::requested);

    EXPECT_EQ(SingleInstance::lock(folder.path(), name, problem), nullptr);
    EXPECT_EQ(problem, QString());  // held, which is no problem
    EXPECT_TRUE(SingleInstance::forward(folder.path(), name, "learn"));
    // The request arrives through the event loop, which `wait` runs for up to 3 s.
    ASSERT_TRUE(requests.wait(3000));
    EXPECT_EQ(requests.at(0).at(0).toString(), "learn");
}

// The kernel lets go of the lock with its process, however it ended and
// whatever the file says.
TEST(SingleInstance, ALockWhoseProcessEndedIsTakenOver) {
    QTemporaryDir folder;
    const QString name = "org.clickvane.Test";
    const QString path = folder.path() + "/" + name + ".lock";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock, writes to the file and ends without unlocking. It leaves through
    // `_exit`, so it runs none of the test program's exit handlers, and its status is 0 only if
    // all three steps worked.
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(fd, "1\n", 2) == 2 ? 0 : 1);
    }
    int status = 0;
    // Once `waitpid` returns the child is gone, so the attempt below can't race with it. The file
    // and its text are still there.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    QString problem;
    EXPECT_NE(SingleInstance::lock(folder.path(), name, problem), nullptr) << problem.toStdString();
}

TEST(SingleInstance, SomethingElseInPlaceOfTheLockIsAProblemNotAnInstance) {
    QTemporaryDir folder;
    const QString name = "org.clickvane.Test";
    const QByteArray path = QFile::encodeName(folder.path() + "/" + name + ".lock");
    // Tries a FIFO and then a link to a file elsewhere. Both must give no lock but a problem text,
    // so a caller doesn't mistake them for a running instance.
    for (bool fifo : {true, false}) {
        ::unlink(path.constData());
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        } else {
            ASSERT_EQ(::symlink("/etc/hostname", path.constData()), 0);
        }
        QString problem;
        EXPECT_EQ(SingleInstance::lock(folder.path(), name, problem), nullptr);
        EXPECT_TRUE(problem.contains("cannot use the lock")) << problem.toStdString();
    }
}

// Without a runtime folder the lock and the socket go to a folder of the user's
// own in /tmp, used only once it proves private.
TEST(SingleInstance, TheFallbackFolderIsUsedOnlyWhenItIsPrivate) {
    QTemporaryDir tmp;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedTmp = qgetenv("TMPDIR");
    // With no runtime folder set, and TMPDIR pointing into the test's own folder, the fallback is
    // looked up there and not in the real /tmp.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString fallback = tmp.path() + "/clickvane-" + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(fallback);
    // `place` returns false if the situation couldn't be set up; `fit` says whether the folder
    // should be accepted.
    struct Case {
        const char* placed;
        std::function<bool()> place;
        bool fit;
    };
    const std::vector<Case> cases = {
        {"nothing", [] { return true; }, true},
        {"a 0777 folder with a lock naming PID 1",
         [&] {
             // The umask trims the mode given to `mkdir`, so `chmod` is needed to really get 0777.
             if (::mkdir(path.constData(), 0777) != 0 || ::chmod(path.constData(), 0777) != 0)
                 return false;
             QFile lock(fallback + "/org.clickvane.Test.lock");
             return lock.open(QIODevice::WriteOnly) && lock.write("1\n") == 2;
         },
         false},
        {"a link to an open folder",
         [&] {
             return ::symlink(QFile::encodeName(tmp.path()).constData(), path.constData()) == 0;
         },
         false},
        {"another user's folder",
         [&] {
             // Giving a folder to another user takes privileges, so an ordinary run fails here and
             // skips the case.
             return ::mkdir(path.constData(), 0700) == 0 &&
                    ::chown(path.constData(), 65534, 65534) == 0;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placed);
        QDir(fallback).removeRecursively();
        ::unlink(path.constData());
        if (!c.place()) {
            // A run as root can set up all the cases, so a miss there is a real failure and not a
            // reason to skip.
            EXPECT_NE(::getuid(), 0u) << "only an unprivileged run may miss a placement";
            continue;
        }
        const SingleInstance::Folder folder = SingleInstance::runtimeFolder();
        // Path and problem exclude each other: an accepted folder has a path and no problem, a
        // refused one the reverse.
        EXPECT_EQ(folder.path.isEmpty(), !c.fit) << folder.path.toStdString();
        EXPECT_EQ(folder.problem.isEmpty(), c.fit) << folder.problem.toStdString();
        if (c.fit) {
            EXPECT_EQ(folder.path, fallback);
            // Qt keeps permissions as hex digits, not as an octal mode; the two lowest digits are
            // group and others.
            EXPECT_EQ(QFileInfo(fallback).permissions() & 0x0077,
                      0);  // nothing for group or others
        }
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTmp);
}

// The folder is fresh, so there is no socket to reach and `forward` has to report failure.
TEST(SingleInstance, NobodyListeningIsReported) {
    QTemporaryDir folder;
    EXPECT_FALSE(SingleInstance::forward(folder.path(), "org.clickvane.Test", "visualizer", 300));
}

// The follower remembers the last list, so the order of the calls matters. New lines are those
// after the overlap between the end of the old list and the start of the new one: after c, d, e
// the list d, e, e overlaps in d, e, which leaves one new "e".
TEST(LogFollower, ReportsOnlyNewLinesOfARollingLog) {
    LogFollower follower;
    EXPECT_EQ(follower.take({"a", "b"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(follower.take({"a", "b", "c"}), (std::vector<std::string>{"c"}));
    // Capped: the oldest dropped while two arrive.
    EXPECT_EQ(follower.take({"c", "d", "e"}), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(follower.take({"c", "d", "e"}), (std::vector<std::string>{}));
    // Repeated texts are told apart by where they stand.
    EXPECT_EQ(follower.take({"d", "e", "e"}), (std::vector<std::string>{"e"}));
}

}  // namespace
