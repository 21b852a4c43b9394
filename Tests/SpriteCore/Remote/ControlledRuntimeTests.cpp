/*
 * Checks how the wrapper switches between a character's runtime and its resting placeholder, and
 * how RemoteConfig answers for switches and messages. Two fakes write the calls they receive to
 * one shared log, so a test can compare the order of calls across both. Tests clear the log after
 * setting up, so that an expectation covers just the step under test. The last test runs the other
 * way: it fires the placeholder's callbacks and watches them come out of the wrapper's own.
 */
#include "Remote/ControlledRuntime.hpp"
#include "Remote/RemoteConfig.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

struct Log {
    std::vector<std::string> calls;
};

class Runtime final : public CharacterRuntime {
public:
    explicit Runtime(Log& log) : log_(log) {}
    void prepareForActivation() override { log_.calls.push_back("prepare"); }
    void activate() override { log_.calls.push_back("activate"); }
    void deactivate() override { log_.calls.push_back("deactivate"); }

private:
    Log& log_;
};

class Placeholder final : public RestingPlaceholder {
public:
    explicit Placeholder(Log& log) : log_(log) {}
    void show(const Rect& frame, const Rect& artwork) override {
        log_.calls.push_back("show " + toString(frame) + " " + toString(artwork));
    }
    void orderOut() override { log_.calls.push_back("placeholder out"); }

private:
    Log& log_;
};

struct Fixture {
    // Must stay declared before the wrapper. Both fakes hold a reference to it, and members are
    // destroyed in reverse order, so the log outlives them.
    Log log;
    ControlledRuntime wrapper{std::make_shared<Runtime>(log), "clock", std::make_unique<Placeholder>(log)};
    Fixture() {
        wrapper.geometry = [] { return ControlledRuntime::Geometry{Rect(10, 20, 200, 300), Rect(16, 16, 168, 268)}; };
    }
};

} // namespace

TEST(ControlledRuntime, PassesThroughWhileRunning) {
    Fixture fixture;
    fixture.wrapper.prepareForActivation();
    fixture.wrapper.activate();
    EXPECT_TRUE(fixture.wrapper.visible());
    fixture.wrapper.deactivate();
    EXPECT_FALSE(fixture.wrapper.visible());
    // On activation the runtime starts before the placeholder is ordered out. Deactivating while
    // running leaves the placeholder alone.
    EXPECT_EQ(fixture.log.calls, (std::vector<std::string>{"prepare", "activate", "placeholder out", "deactivate"}));
}

TEST(ControlledRuntime, PausedShowsThePlaceholderInstead) {
    Fixture fixture;
    fixture.wrapper.setPaused(true); // hidden: only the flag changes
    EXPECT_TRUE(fixture.log.calls.empty());
    fixture.wrapper.prepareForActivation();
    fixture.wrapper.activate();
    // While paused neither prepare nor activate reaches the runtime; activation shows the
    // placeholder with the fixture's frame and artwork.
    EXPECT_EQ(fixture.log.calls, std::vector<std::string>{"show {{10, 20}, {200, 300}} {{16, 16}, {168, 268}}"});
    fixture.log.calls.clear();
    fixture.wrapper.syncArt();
    EXPECT_EQ(fixture.log.calls.size(), 1u);
}

TEST(ControlledRuntime, SwitchingWhileVisible) {
    Fixture fixture;
    fixture.wrapper.activate();
    fixture.log.calls.clear();
    fixture.wrapper.setPaused(true);
    // The runtime is stopped before the placeholder appears.
    EXPECT_EQ(fixture.log.calls,
              (std::vector<std::string>{"deactivate", "show {{10, 20}, {200, 300}} {{16, 16}, {168, 268}}"}));
    fixture.log.calls.clear();
    fixture.wrapper.setPaused(true); // no change, nothing happens
    EXPECT_TRUE(fixture.log.calls.empty());
    fixture.wrapper.setPaused(false);
    // Resuming orders the placeholder out first, the reverse of a plain activation, where that
    // call comes last.
    EXPECT_EQ(fixture.log.calls, (std::vector<std::string>{"placeholder out", "prepare", "activate"}));
    fixture.log.calls.clear();
    fixture.wrapper.syncArt(); // running: nothing to copy
    EXPECT_TRUE(fixture.log.calls.empty());
}

TEST(RemoteConfig, SwitchesAndMessages) {
    RemoteConfig config;
    EXPECT_TRUE(config.isEnabled("zozed"));
    EXPECT_EQ(config.pauseMessage("zozed"), std::nullopt);
    config.characters["clock"] = {false, "  Fixing the tower.\n"};
    config.characters["vida"] = {false, "   "};
    config.characters["dodi"] = {false, std::nullopt};
    config.characters["snake"] = {true, "Ignored while enabled"};
    EXPECT_FALSE(config.isEnabled("clock"));
    EXPECT_TRUE(config.isEnabled("snake"));
    EXPECT_TRUE(config.isEnabled("zozed"));
    EXPECT_EQ(config.pauseMessage("clock"), "Fixing the tower.");
    // A message of blanks is trimmed to nothing and then counts as missing, so it gives the same
    // default sentence as no message.
    EXPECT_EQ(config.pauseMessage("vida"), "Resting while we fix something.");
    EXPECT_EQ(config.pauseMessage("dodi"), "Resting while we fix something.");
    EXPECT_EQ(config.pauseMessage("snake"), std::nullopt);
    EXPECT_FALSE(config.requiresUpdate("0.4.0"));
}

TEST(ControlledRuntime, ThePlaceholdersGesturesReachTheCharacterAndTheArtFollows) {
    Fixture fixture;
    auto placeholder = std::make_unique<Placeholder>(fixture.log);
    // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the
    // object where it is, so the pointer still works.
    Placeholder* events = placeholder.get();
    ControlledRuntime wrapper{std::make_shared<Runtime>(fixture.log), "clock", std::move(placeholder)};
    Rect frame(10, 20, 200, 300);
    wrapper.geometry = [&] { return ControlledRuntime::Geometry{frame, Rect(16, 16, 168, 268)}; };
    std::vector<std::string> calls;
    wrapper.click = [&] { calls.push_back("click"); };
    wrapper.menu = [&](Point at) { calls.push_back("menu " + toString(at)); };
    wrapper.onMoved = [&](Point offset) {
        calls.push_back("moved " + toString(offset));
        // The geometry callback captures frame by reference, so it reports the move: 10 + 5 gives
        // 15 and 20 - 4 gives 16.
        frame.origin = Point{frame.minX() + offset.x, frame.minY() + offset.y};
    };
    // Cast to int because to_string on a double would give "12.000000".
    wrapper.onResize = [&](double change) { calls.push_back("resize " + std::to_string(static_cast<int>(change))); };
    wrapper.setPaused(true);
    wrapper.activate();
    fixture.log.calls.clear();

    // The click and the menu add no show line; the move and the resize add one each. The resize
    // handler leaves frame alone, so both lines are equal.
    events->onClick();
    events->onMenu(Point{50, 60});
    events->onMoved(Point{5, -4});
    events->onResize(12);
    EXPECT_EQ(calls, (std::vector<std::string>{"click", "menu {50, 60}", "moved {5, -4}", "resize 12"}));
    // After the move and the resize the picture stands where the character now is.
    EXPECT_EQ(fixture.log.calls, (std::vector<std::string>{"show {{15, 16}, {200, 300}} {{16, 16}, {168, 268}}",
                                                           "show {{15, 16}, {200, 300}} {{16, 16}, {168, 268}}"}));
}
