/*
 * Checks which requests GestureActionPerformer::perform makes to the three services it is given:
 * key posting, the workspace and the system actions. One fake implements all three and writes
 * every request to a single list, so comparing that list also proves that nothing else was asked
 * for.
 */
#include "core/gesture_action_performer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clickvane {
namespace {

using Case = GestureAction::Case;

// Records every request as one line, so a test sees what was done and in which order.
struct FakeServices : KeyPoster, Workspace, SystemActions {
    std::vector<std::string> calls;

    void postKeyPress(uint16_t keyCode, uint64_t flags) override {
        // The longest possible line has 34 characters: `key 65535 flags 0x` and sixteen hex
        // digits.
        char line[64];
        std::snprintf(line, sizeof line, "key %u flags 0x%llX", unsigned(keyCode),
                      (unsigned long long)flags);
        calls.emplace_back(line);
    }
    void openApplication(const std::string& path) override { calls.push_back("app " + path); }
    void openURL(const std::string& url) override { calls.push_back("url " + url); }
    void perform(SystemAction action) override {
        // Records the enumerator's number, so expected texts such as `system 6` change if
        // SystemAction is reordered.
        calls.push_back("system " + std::to_string(int(action)));
    }
};

std::vector<std::string> performed(const GestureAction& action) {
    FakeServices services;
    GestureActionPerformer::perform(action, services, services, services);
    return services.calls;
}

TEST(GestureActionPerformer, EachActionDoesOneThing) {
    using Calls = std::vector<std::string>;
    // An empty list means no service was called. Key code 0 must be posted like any other key, and
    // all 64 flag bits must arrive.
    const std::pair<GestureAction, Calls> cases[] = {
        {GestureAction(), {}},
        {GestureAction(Case::missionControl), {"system 0"}},
        {GestureAction(Case::forward), {"system 6"}},
        {GestureAction::shortcut(0, 0xFFFFFFFFFFFFFFFF), {"key 0 flags 0xFFFFFFFFFFFFFFFF"}},
    };
    for (const auto& [action, calls] : cases)
        EXPECT_EQ(performed(action), calls) << action.title();
}

// With the platform's own system actions, every built-in action goes to them and
// nothing else is touched.
TEST(GestureActionPerformer, BuiltInActionsGoToThePlatformsSystemActions) {
    struct RecordedActions : SystemActions {
        std::vector<SystemAction> performed;
        void perform(SystemAction action) override { performed.push_back(action); }
    };
    const std::pair<Case, SystemAction> cases[] = {
        {Case::missionControl, SystemAction::overview},
        {Case::appExpose, SystemAction::applicationWindows},
        {Case::showDesktop, SystemAction::showDesktop},
        {Case::spaceLeft, SystemAction::previousWorkspace},
        {Case::spaceRight, SystemAction::nextWorkspace},
        {Case::back, SystemAction::back},
        {Case::forward, SystemAction::forward},
    };
    for (const auto& [actionCase, expected] : cases) {
        FakeServices services;
        RecordedActions system;
        GestureActionPerformer::perform(GestureAction(actionCase), services, services, system);
        EXPECT_EQ(system.performed, std::vector{expected});
        // Here `services` receives only key and workspace requests, so an empty list shows that
        // neither was asked.
        EXPECT_TRUE(services.calls.empty());
    }
}

// Open texts reach the workspace byte for byte; anything but a path or a URL
// with a scheme is dropped.
TEST(GestureActionPerformer, OpenHandsPathsAndURLsOverUnchanged) {
    using Calls = std::vector<std::string>;
    // The shell characters in the second path must arrive as plain text. Dropped are texts without
    // a scheme, schemes that are empty, do not start with a letter or contain `~`, and URLs with a
    // raw space, a newline or a non-ASCII letter. A percent sign needs two hex digits after it:
    // `%20` passes, `%zz` and `%4` do not.
    const std::pair<const char*, Calls> cases[] = {
        {"/Applications/Safari.app", {"app /Applications/Safari.app"}},
        {"/tmp/x; rm -rf ~ $(id) `id`", {"app /tmp/x; rm -rf ~ $(id) `id`"}},
        {"https://example.com/a?b=c&d=%20#top", {"url https://example.com/a?b=c&d=%20#top"}},
        {"mailto:someone@example.com", {"url mailto:someone@example.com"}},
        {"x-github-client+v2.1:open", {"url x-github-client+v2.1:open"}},
        {"safari", {}},
        {"", {}},
        {":nothing", {}},
        {"-o:option", {}},
        {"1http://example.com", {}},
        {"http://example.com/a b", {}},
        {"http://example.com/%zz", {}},
        {"http://example.com/%4", {}},
        {"http://example.com/\n", {}},
        {"http://exämple.com", {}},
        {"ht~tp://example.com", {}},
    };
    for (const auto& [text, calls] : cases)
        EXPECT_EQ(performed(GestureAction::open(text)), calls) << text;
}

}  // namespace
}  // namespace clickvane
