#include "App/ApplicationMain.hpp"

#include "App/AppController.hpp"
#include "App/StandardNeighbours.hpp"
#include "Foundation/BuildInfo.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/DesktopSystemEvents.hpp"
#include "Platform/DisplayPlatform.hpp"
#include "Platform/HotKeys.hpp"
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

#include <malloc.h>

namespace quillabode {

namespace {

/// The build's information, with this program's version.
Json informationDictionary() {
    Json info = BuildInfo::dictionary().value_or(Json::object());
    if (!info.contains("CFBundleShortVersionString")) info["CFBundleShortVersionString"] = QUILLABODE_VERSION;
    return info;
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
    QuitSignals::blockEarly();
    if (const auto problem = prepareDisplayPlatform()) {
        Log::error(*problem);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillabode");
    QApplication::setApplicationVersion(QUILLABODE_VERSION);
    QApplication::setOrganizationName("Quillabode");
    // The characters live in panels; closing the last window never quits.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtMainThread();

    // A second launch hands over to the running copy, which reopens, and leaves.
    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Role::primary:
    case SingleInstance::Role::unavailable: break;
    case SingleInstance::Role::forwarded: return 0;
    case SingleInstance::Role::unanswered: return 1;
    case SingleInstance::Role::interrupted: return 128 + instance.interruptingSignal();
    }

    QuitSignals quitSignals;

    const Json info = informationDictionary();
    QtScheduler scheduler;
    SystemClock clock;
    JsonSettingsStore defaults(Paths::settingsFile(), scheduler);
    QtScreens screens;
    QtPointer pointer;
    DesktopSystemEvents systemEvents(DesktopSystemEvents::standardBuses());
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
    QTimer::singleShot(returnStartupMemoryAfterMilliseconds, &application, [] { malloc_trim(0); });
    QApplication::exec();
    return 0;
}

} // namespace quillabode
