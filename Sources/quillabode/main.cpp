#include "Platform/QtMainThread.hpp"
#include "Platform/QuitSignals.hpp"

#include <QApplication>

using namespace quillabode;

int main(int argc, char* argv[]) {
    QuitSignals::blockEarly();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillabode");
    QApplication::setApplicationVersion(QUILLABODE_VERSION);
    QApplication::setOrganizationName("Quillabode");
    // The characters live in panels; closing the last window never quits.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtMainThread();

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &application, [] { QCoreApplication::quit(); });

    return QApplication::exec();
}
