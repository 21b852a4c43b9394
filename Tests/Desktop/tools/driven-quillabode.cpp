// Desktop check helper: the application itself, with a command line on standard input for what the
// check cannot reach through the desktop yet. Answers one line each on standard output:
//   "state"                      -> "visible yes" or "visible no"
//   "shortcut KEY MODIFIERS LABEL" -> "shortcut accepted" or "shortcut refused" (as the recorder records)
//   "error"                      -> "error <the settings' shortcut error>" or "error none"
//   "add-shortcuts"              -> "shortcuts added" or "shortcuts failed <why>" (the settings' "Add Shortcuts")
#include "App/AppController.hpp"
#include "App/ApplicationMain.hpp"
#include "Focus/FocusModeCommands.hpp"
#include "Settings/SettingsModel.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace quillabode;

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void perform(AppController& controller, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "state") {
        const bool visible = controller.host() && controller.host()->isVisible();
        say(std::string("visible ") + (visible ? "yes" : "no"));
    } else if (command == "shortcut") {
        std::uint32_t key = 0, modifiers = 0;
        std::string label;
        words >> key >> modifiers >> label;
        const auto& record = controller.settingsModel().onShortcut;
        say(std::string("shortcut ") + (record && record(key, modifiers, label) ? "accepted" : "refused"));
    } else if (command == "error") {
        const auto& error = controller.settingsModel().shortcutError.get();
        say("error " + error.value_or("none"));
    } else if (command == "add-shortcuts") {
        const auto error = FocusModeCommands().install();
        say(error ? "shortcuts failed " + std::string(message(*error)) : "shortcuts added");
    } else {
        say("unknown " + line);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    return runApplication(argc, argv, [](AppController& controller) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
        auto pending = std::make_shared<std::string>();
        QObject::connect(input, &QSocketNotifier::activated, input, [&controller, input, pending] {
            char buffer[512];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                input->setEnabled(false);
                return;
            }
            pending->append(buffer, static_cast<std::size_t>(count));
            for (auto end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
                const std::string line = pending->substr(0, end);
                pending->erase(0, end + 1);
                perform(controller, line);
            }
        });
    });
}
