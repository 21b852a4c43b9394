#include "App/ApplicationMain.hpp"

#include "App/AppController.hpp"
#include "App/StandardNeighbours.hpp"
#include "Foundation/BuildInfo.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/CommandLine.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/DesktopSystemEvents.hpp"
#include "Platform/DisplayPlatform.hpp"
#include "Platform/HotKeys.hpp"
#include "Platform/LoginItemAutostart.hpp"
#include "Platform/QtMainThread.hpp"
#include "Platform/QtPointer.hpp"
#include "Platform/QtScheduler.hpp"
#include "Platform/QtScreens.hpp"
#include "Platform/QtWorkspace.hpp"
#include "Platform/QuitSignals.hpp"
#include "Platform/ReduceMotionSetting.hpp"
#include "Platform/SingleInstance.hpp"
#include "Platform/TrayStatusItem.hpp"
#include "Settings/InstallMover.hpp"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <string_view>

#include <malloc.h>

namespace quillabode {

namespace {

/// The build's information, with this program's version.
Json informationDictionary() {
    Json info = BuildInfo::dictionary().value_or(Json::object());
    if (!info.contains("CFBundleShortVersionString")) info["CFBundleShortVersionString"] = QUILLABODE_VERSION;
    return info;
}

constexpr std::string_view usage = "usage: quillabode [OPTION]...\n"
                                   "Small pixel-art characters on the desktop, each with a job.\n"
                                   "  --library          open the character library\n"
                                   "  --controls         open the focus light's quick actions\n"
                                   "  --vida-settings    open the breathing guide's settings\n"
                                   "  --vida-controls    open the breathing guide's quick actions\n"
                                   "  --intern-controls  open the personal intern's quick actions\n"
                                   "  --help             show this and exit\n"
                                   "  --version          show the version and exit\n"
                                   "Qt's own options, such as -platform, are taken as well.\n";

/// What the launch understands besides Qt's own options; the test switches keep checks quiet.
constexpr std::array<std::string_view, 8> launchOptions{"--library",
                                                        "--controls",
                                                        "--vida-settings",
                                                        "--vida-controls",
                                                        "--intern-controls",
                                                        "--mute-interface-for-testing",
                                                        "--mute-vida-for-testing",
                                                        "--mute-intern-for-testing"};

/// The usage's exit status for an argument the launch does not understand, or -1 when all are understood.
/// Before the application object only "--" options are ours to judge; Qt's own take one dash.
int checkArguments(int argc, char* argv[], bool qtTookItsOwn) {
    for (int i = 1; i < argc; ++i) {
        if (!qtTookItsOwn && std::string_view(argv[i]).substr(0, 2) != "--") continue;
        if (std::find(launchOptions.begin(), launchOptions.end(), std::string_view(argv[i])) == launchOptions.end()) {
            std::cerr << "quillabode: unknown option " << argv[i] << "\n";
            return CommandLine::printUsage(usage, false);
        }
    }
    return -1;
}

/// Start-up decodes every pack and parses every file once; what it freed goes back to the system once the
/// desktop has settled, so a long-running companion keeps only what it uses.
constexpr int returnStartupMemoryAfterMilliseconds = 3000;

} // namespace

void connectQuitPath(QuitSignals& quitSignals, ApplicationShell& shell, AppController& controller, QObject& context) {
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &context, [&shell] { shell.terminate(); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context,
                     [&controller] { controller.applicationWillTerminate(); });
}

int runApplication(int argc, char* argv[], const std::function<void(AppController&)>& driver,
                   const std::function<void(StandardNeighbours&)>& configure) {
    // Answered before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (const int status = CommandLine::answer(argv[i], "quillabode", usage); status >= 0) return status;
    }
    if (const int status = checkArguments(argc, argv, false); status >= 0) return status;
    QuitSignals::blockEarly();
    if (const auto problem = prepareDisplayPlatform(argc, argv)) {
        Log::error(*problem);
        return 1;
    }
    QApplication application(argc, argv);
    // Qt has taken out the options it understood.
    if (const int status = checkArguments(argc, argv, true); status >= 0) return status;
    QApplication::setApplicationName("Quillabode");
    QApplication::setApplicationVersion(QUILLABODE_VERSION);
    QApplication::setOrganizationName("Quillabode");
    // The characters live in panels; closing the last window never quits.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtMainThread();

    // A second launch hands over to the running copy, which reopens, and leaves.
    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Role::primary: break;
    case SingleInstance::Role::unavailable:
        // Two copies on one home would overwrite each other's files.
        Log::error("Quillabode does not start: it cannot tell whether another copy already runs for this home.");
        return 1;
    case SingleInstance::Role::forwarded: return 0;
    case SingleInstance::Role::unanswered: return 1;
    case SingleInstance::Role::interrupted: return 128 + instance.interruptingSignal();
    }

    QuitSignals quitSignals;

    // A launch-at-login entry left by a deleted build folder or an earlier installation follows this program.
    if (LoginItemAutostart().bringUpToDate()) Log::info("The launch-at-login entry now starts this program");

    const Json info = informationDictionary();
    QtScheduler scheduler;
    SystemClock clock;
    JsonSettingsStore defaults(Paths::settingsFile(), scheduler);
    QtScreens screens;
    QtPointer pointer;
    DesktopSystemEvents systemEvents(&DesktopSystemEvents::standardBuses);
    TrayStatusBar statusBar;
    QtWorkspace workspace;
    QtApplicationShell shell;
    const std::unique_ptr<HotKeys> hotKeys = makeSystemHotKeys();
    const CompanionCatalog characters;
    const std::vector<std::string> arguments(argv, argv + argc);
    ReduceMotionSetting reduceMotion;
    StandardNeighbours neighbours(scheduler, clock, workspace, defaults, characters, arguments, Paths::resources(),
                                  reduceMotion, screens, pointer, Paths::applicationSupport());
    const auto running = InstallMover::runningApplication(workspace);
    neighbours.useHotKeys(*hotKeys);
    if (configure) configure(neighbours);
    AppController controller(AppEnvironment{defaults,
                                            clock,
                                            scheduler,
                                            screens,
                                            pointer,
                                            systemEvents,
                                            statusBar,
                                            workspace,
                                            shell,
                                            *hotKeys,
                                            NotificationCenter::standard(),
                                            reduceMotion,
                                            neighbours,
                                            characters,
                                            info,
                                            arguments,
                                            Paths::applicationSupport(),
                                            Paths::resources(),
                                            running.bundle.string(),
                                            running.home.string(),
                                            running.bundleIdentifier,
                                            InstallFolders{}});

    QObject::connect(&instance, &SingleInstance::reopenRequested, &application,
                     [&controller] { controller.applicationShouldHandleReopen(); });
    QObject quitPath;
    connectQuitPath(quitSignals, shell, controller, quitPath);
    if (driver) driver(controller);
    // Launching finishes on the first turn of the event loop.
    QTimer::singleShot(0, &application, [&controller] { controller.applicationDidFinishLaunching(); });
    // The buses are reached once the characters are out: sleep, lock and session changes need not hold them up.
    QTimer::singleShot(0, &application, [&systemEvents] { systemEvents.start(); });
    QTimer::singleShot(returnStartupMemoryAfterMilliseconds, &application, [] { malloc_trim(0); });
    QApplication::exec();
    return 0;
}

} // namespace quillabode
