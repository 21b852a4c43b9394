#include "Platform/DisplayPlatform.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillabode {
namespace {

struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::string> qtPlatform;
    bool throughXwayland;
    bool problem;
};

TEST(DisplayPlatform, ChoosesXcbInAWaylandSessionAndKeepsTheUsersChoice) {
    const Case cases[] = {
        {"plain X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt, false, false},
        {"Wayland with Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb", true, false},
        {"Wayland named only by the session type",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}},
         "xcb",
         true,
         false},
        {"Wayland without Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt, false, true},
        {"empty DISPLAY is no Xwayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}},
         std::nullopt,
         false,
         true},
        {"user asked for xcb",
         {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}},
         std::nullopt,
         true,
         false},
        {"user asked for wayland",
         {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt,
         false,
         false},
        {"tests run offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt, false, false},
        {"nothing at all", {}, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayPlatform platform = chooseDisplayPlatform([&](const char* key) -> std::optional<std::string> {
            const auto found = c.environment.find(key);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        });
        EXPECT_EQ(platform.qtPlatform, c.qtPlatform);
        EXPECT_EQ(platform.throughXwayland, c.throughXwayland);
        EXPECT_EQ(platform.problem.has_value(), c.problem);
    }
}

TEST(DisplayPlatform, TheMissingXwaylandProblemSaysWhatToInstall) {
    const auto platform = chooseDisplayPlatform([](const char* key) -> std::optional<std::string> {
        if (std::string(key) == "WAYLAND_DISPLAY") return "wayland-0";
        return std::nullopt;
    });
    ASSERT_TRUE(platform.problem);
    EXPECT_NE(platform.problem->find("xwayland"), std::string::npos);
}

} // namespace
} // namespace quillabode
