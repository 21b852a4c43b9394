#pragma once

#include <functional>

class QObject;

namespace quillabode {

class AppController;
class ApplicationShell;
class QuitSignals;
class StandardNeighbours;

/// The program: the application object, the single-instance check, the controller as its delegate,
/// and the event loop. Returns the process's exit status. A driver, when given, is handed the
/// controller before the event loop starts (test programs drive the running application with it).
/// A configuration step, when given, adjusts the neighbours before the controller is made.
int runApplication(int argc, char* argv[], const std::function<void(AppController&)>& driver = {},
                   const std::function<void(StandardNeighbours&)>& configure = {});

/// Every way out takes one path: a quit signal asks the application to terminate exactly as the
/// menu's Quit does, and the controller's quit steps run as the event loop ends. The connections
/// live as long as the context.
void connectQuitPath(QuitSignals& quitSignals, ApplicationShell& shell, AppController& controller, QObject& context);

} // namespace quillabode
