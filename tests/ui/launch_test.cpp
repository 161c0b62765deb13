#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "log_follower.hpp"
#include "single_instance.hpp"

namespace {

TEST(SingleInstance, SecondLaunchHandsItsRequestToTheFirst) {
    QTemporaryDir folder;
    const QString name = "org.clickvane.Test";
    auto held = SingleInstance::lock(folder.path(), name);
    ASSERT_NE(held, nullptr);
    SingleInstance first(folder.path(), name, std::move(held));
    ASSERT_TRUE(first.listen());
    QSignalSpy requests(&first, &SingleInstance::requested);

    EXPECT_EQ(SingleInstance::lock(folder.path(), name), nullptr);
    EXPECT_TRUE(SingleInstance::forward(folder.path(), name, "learn"));
    ASSERT_TRUE(requests.wait(3000));
    EXPECT_EQ(requests.at(0).at(0).toString(), "learn");
}

TEST(SingleInstance, NobodyListeningIsReported) {
    QTemporaryDir folder;
    EXPECT_FALSE(SingleInstance::forward(folder.path(), "org.clickvane.Test", "visualizer", 300));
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
