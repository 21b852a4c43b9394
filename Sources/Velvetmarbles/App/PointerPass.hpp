#pragma once

#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

struct AppEnvironment;
class CharacterHost;
class ControlledRuntime;
class ControlSystem;
class InternRuntime;
class ManifestCharacterController;
class PointerMonitor;
class QuickActions;
class VidaController;

/// Click-through: each character's window takes clicks only over its opaque art. Each window's input shape
/// routes every press by its opaque pixels; the pass keeps in step with the pointer the flags of any window
/// without one, and keeps the attached panels with their characters. With nothing left to follow it rests,
/// open panels included, until a window of ours moves, changes size, shows or hides, is pressed or opens.
class PointerPass {
public:
    /// What the pass reads and asks of the rest of the application.
    struct Context {
        const AppEnvironment& env;
        ControlSystem& control;
        VidaController& vida;
        /// None when the catalog has no intern.
        InternRuntime* intern;
        const std::map<std::string, std::shared_ptr<ControlledRuntime>>& controlledRuntimes;
        const std::map<std::string, std::shared_ptr<ManifestCharacterController>>& manifestRuntimes;
        QuickActions& quickActions;
        /// None until the launch made it.
        std::function<CharacterHost*()> host;
        /// Runs the body with the character as the active one.
        std::function<void(const std::string&, const std::function<void()>&)> as;
        /// A configuration notice waits to be shown (held back by a menu, a card or the settings window).
        std::function<bool()> noticeWaiting;
    };

    explicit PointerPass(Context context);
    ~PointerPass();
    PointerPass(const PointerPass&) = delete;
    PointerPass& operator=(const PointerPass&) = delete;

    /// Runs the pass now and every 0.15 s until it may rest; with the collection hidden it stops and closes
    /// the active character's quick actions.
    void start();
    /// Something of ours moved, showed or was pressed: the pass runs now and keeps running while it has work.
    void activity();
    /// Stops the timer, as the application quits.
    void stop();
    /// One pass over every character: its window takes the mouse only over opaque art.
    void update();
    /// True when a pass would change nothing until something of ours moves, shows or is used: no window's clicks
    /// follow the pointer, nothing is dragged, no notice waits. Open bubbles, cards and attached panels follow
    /// their characters from the passes that those windows' moves start.
    bool mayRest() const;
    /// The pass runs on its timer.
    bool running() const { return timer_.isActive(); }

private:
    void tick();

    /// A callback that does nothing once this object is gone.

    Context ctx_;
    Scheduled timer_;
    bool inPass_ = false;
    std::unique_ptr<PointerMonitor> monitor_;
    Lifetime<PointerPass> lifetime_;
};

} // namespace quillabode
