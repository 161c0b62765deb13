#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "log_follower.hpp"
#include "single_instance.hpp"

namespace {

TEST(SingleInstance, SecondLaunchHandsItsRequestToTheFirst) {
    QTemporaryDir folder;
    SingleInstance first(folder.path(), "org.clickvane.Test");
    ASSERT_TRUE(first.claim());
    QSignalSpy requests(&first, &SingleInstance::requested);

    SingleInstance second(folder.path(), "org.clickvane.Test");
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.forward("learn"));
    ASSERT_TRUE(requests.wait(3000));
    EXPECT_EQ(requests.at(0).at(0).toString(), "learn");
}

TEST(SingleInstance, NobodyListeningIsReported) {
    QTemporaryDir folder;
    SingleInstance lonely(folder.path(), "org.clickvane.Test");
    EXPECT_FALSE(lonely.forward("visualizer", 300));
}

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
