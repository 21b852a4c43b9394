#pragma once

#include "CallLog.hpp"
#include "FakeHotKeys.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "PostedActions.hpp"
#include "RecordingNeighbours.hpp"
#include "TestSupport.hpp"

#include "App/AppController.hpp"
#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"

namespace quillabode::testing {

/// Characters chosen by the test.
class TestCatalog final : public CharacterCatalog {
public:
    std::vector<CharacterEntry> entries{{"zozed", "Zozed", false},
                                        {"vida", "Vida", false},
                                        {"clock", "Clock", true},
                                        {"intern", "Intern", true},
                                        {"intern-orlek", "Intern Orlek", false},
                                        {"verivu", "Verivu", true}};
    bool intern = true;

    const std::vector<CharacterEntry>& allCases() const override { return entries; }
    bool includesIntern() const override { return intern; }
};

/// An application controller over fakes: in-memory preferences, a manual clock, fake screens,
/// events, tray and hot keys, recording neighbours, and a temporary folder for its files.
struct AppRig {
    CallLog log;
    MemorySettingsStore defaults;
    ManualScheduler scheduler;
    FakeScreens screens;
    FakePointer pointer;
    FakeSystemEvents systemEvents{log};
    FakeStatusBar statusBar{log};
    RecordingWorkspace workspace{log};
    FakeApplicationShell application{log};
    /// Records into the log.
    FakeHotKeys hotKeys;
    NotificationCenter notifications;
    TestCatalog characters;
    FakeReduceMotion reduceMotion;
    PostedActions posted;
    TemporaryFolder folder;
    RecordingNeighbours neighbours{
        log,
        {defaults, characters, scheduler, scheduler, workspace, posted, folder.path(), reduceMotion, screens, pointer}};
    Json info = Json{{"CFBundleShortVersionString", "1.2.3"}};
    std::vector<std::string> arguments{"quillabode"};
    std::string bundle = "/home/ann/Applications/Quillabode.app";
    std::string home = "/home/ann";
    std::optional<std::string> identifier = "app.quillabode.Quillabode";
    std::unique_ptr<AppController> controller;

    AppRig();
    AppRig(const AppRig&) = delete;
    AppRig& operator=(const AppRig&) = delete;

    /// The fakes as the application's environment.
    AppEnvironment environment();
    /// Makes the controller (the entry point's work before the event loop).
    AppController& make();
    /// Makes the controller when needed and runs the launch sequence.
    AppController& launch();

    std::filesystem::path timerFile() const;
    std::filesystem::path resources() const { return folder / "Resources"; }
};

} // namespace quillabode::testing
