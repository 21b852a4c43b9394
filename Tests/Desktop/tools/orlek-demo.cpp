// The intern's windows on a real desktop for the desktop check: his sprite in its fresh-install place, a
// three-page demonstration line typing out, and on request a choice and his context menu.
// Usage: orlek-demo <home> [text|choice|menu]
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/OrlekController.hpp"
#include "Menus/QtMenuPresenter.hpp"
#include "Orlek/Config.hpp"
#include "Platform/QtPointer.hpp"
#include "Platform/QtScheduler.hpp"
#include "Platform/QtScreens.hpp"
#include "Platform/ReduceMotion.hpp"

#include <QApplication>
#include <QMenu>

#include <cstdio>
#include <cstdlib>

using namespace quillabode;

namespace {

// Stands in for speech without making a sound: each line counts as finished as soon as it is asked
// for.
class Silent final : public OrlekVoice {
public:
    // Both callbacks run before this returns, start first and then end, so a caller must be ready
    // for the end to arrive inside its own call.
    void say(const std::string&, Started onStart, Ended onEnd) override {
        onStart();
        onEnd(std::nullopt);
    }
    void blip(orlek::Blip) override {}
    void stop() override {}
};

// Despite its name, this reports reduced motion as off. The answer is constant, so observers are
// dropped and the returned 0 identifies nothing.
class StillMotion final : public ReduceMotion {
public:
    bool isOn() const override { return false; }
    std::size_t addObserver(Observer) override { return 0; }
    void removeObserver(std::size_t) override {}
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication has already removed the Qt options it recognises from argc and argv, so only
    // the remaining arguments count here. With "-platform xcb" alone, argc is 1 and the exit code
    // is 2.
    if (argc < 2) return 2;
    const std::string mode = argc > 2 ? argv[2] : "text";
    MemorySettingsStore suite;
    suite.setString("model", "opus");
    orlek::Config config(orlek::ConfigPaths::forHome(argv[1]), suite, nullptr,
                         [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    QtScheduler scheduler;
    SystemClock clock;
    QtScreens screens;
    QtPointer pointer;
    StillMotion motion;
    Silent voice;
    const auto resources = std::getenv("QUILLABODE_RESOURCES")
                               ? std::optional<std::filesystem::path>(std::getenv("QUILLABODE_RESOURCES"))
                               : std::nullopt;
    // Declared after the objects it is given, so it is destroyed before them.
    OrlekController controller({config, scheduler, clock, screens, pointer, motion, voice, OrlekArt::shared(resources),
                                OrlekArt::font(22, resources), OrlekArt::font(18, resources), 1});
    // Builds a new menu from the current config on every call and hands ownership to the caller.
    controller.menuProvider = [&config] {
        auto menu = std::make_unique<QMenu>();
        QtMenuPresenter presenter(QtMenuPresenter::Delegate{});
        presenter.fill(*menu, MenuModel{"", orlek::contextMenuItems(config, false)});
        return menu;
    };
    controller.activate();
    const Rect frame = controller.sprite().frame();
    std::printf("sprite %g %g %g %g\n", frame.minX(), frame.minY(), frame.width(), frame.height());
    // Flushed because piped output is buffered and the event loop below would otherwise hold the
    // line back.
    std::fflush(stdout);
    std::string line;
    for (int i = 0; i < 18; ++i)
        line += "Line " + std::to_string(i + 1) + " of the demonstration.\n";
    // Only "choice" is tested; "menu" and unrecognised words get the 18-line text too.
    if (mode == "choice")
        controller.show("Decline Standup?", std::nullopt, DialogView::Mode::choice, orlek::Pose::talk, nullptr);
    else
        controller.show(line, std::nullopt, DialogView::Mode::text, orlek::Pose::talk, nullptr);
    return app.exec();
}
