#pragma once

#include "Breathing/BreathingSessionStore.hpp"
#include "Breathing/VidaController.hpp"
#include "Breathing/VidaEyePresentation.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/StoreFileHold.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class AudioOutput;
class Clock;
class Pointer;
class ReduceMotion;
class Screens;
class SettingsStore;
class SpritePanel;
class VidaAudio;
class VidaBreathCuePanel;
class VidaSettingsModel;
class VidaSpriteView;

/// Vida on the desktop: her panel and view, the breath cue beside her mouth and her voice and breath
/// sounds, around the breathing session and its file. A session ticks 60 times a second while it runs;
/// a stall (sleep, a blocked main thread, the clock set back) pauses it at the last tick instead of
/// counting the lost time.
class VidaDesktopController final : public VidaController {
public:
    struct Environment {
        const Clock& clock;
        Scheduler& scheduler;
        SettingsStore& defaults;
        const Screens& screens;
        const Pointer& pointer;
        ReduceMotion& reduceMotion;
        AudioOutput& audio;
        /// Art and sounds; none: she draws nothing and stays silent.
        std::optional<std::filesystem::path> resources;
        /// Where "Velvetmarbles/dedazud/vida/breathing-session.json" lives.
        std::filesystem::path applicationSupport;
        std::vector<std::string> arguments;
    };

    static constexpr const char* key = "dedazud.vida.";
    static constexpr double tickInterval = 1.0 / 60;
    /// A tick later than this after the previous one pauses the session.
    static constexpr double stallGap = 2.0;
    static constexpr double mutedHintDuration = 6.0;

    explicit VidaDesktopController(Environment environment);
    ~VidaDesktopController() override;

    // The application's side.
    void start() override;
    void primary() override;
    void pause() override;
    void end() override;
    void apply(const VidaPreferences& preferences) override;
    VidaPreferences preferences() const override { return preferences_; }
    BreathingSession session() const override { return session_; }
    std::optional<std::string> sessionProblem() const override { return sessionFile_.problem(); }
    bool sessionRead() override;
    std::string stateDescription() const override;
    void updateDisplay(Date at) override;
    PanelWindow& panel() override;
    bool shown() const override { return shown_; }
    void setShown(bool shown) override { shown_ = shown; }
    void resetFeedback() override;
    BreathingGuideSoundState soundState() const override;
    bool reduceMotion() const override { return preferences_.reduceMotion; }
    std::vector<PanelWindow*> attachmentWindows() const override;

    // Geometry.
    void clampFrame() override;
    void saveFrame(bool force) override;
    void setVisibleHeight(double height, bool continuous) override;
    double renderingScale() const override;
    double canvasHeight() const override;
    void anchorCue() override { (void)placeCue(); }
    /// Places the cue beside her mouth; false (the cue ordered out when no place fits) when it cannot show.
    bool placeCue();
    bool cueVisible() const override;
    void updateMousePassthrough() override;
    bool followsPointer() const override;
    bool dragging() const override;
    double faceY() const override;
    std::optional<Rect> attachmentRect() const override;
    std::optional<Rect> canvasRect() const override;

    /// The copy of her preferences and session that her settings page shows; its edits come back here.
    const std::shared_ptr<VidaSettingsModel>& settingsModel() const { return settingsModel_; }

    // For checks.
    VidaSpriteView& sprite() { return *sprite_; }
    VidaBreathCuePanel& breathCue() { return *breathCue_; }
    /// Her sounds, decoded at the first use: a guide who never guides keeps none in memory.
    VidaAudio& audio();
    bool audioLoaded() const { return audio_ != nullptr; }
    bool ticking() const { return animation_.isActive(); }
    bool chimePending() const { return completionChime_.isActive(); }
    bool endingPending() const { return cueDismissal_.isActive(); }
    const std::optional<Date>& completionBeganAt() const { return completionBeganAt_; }
    /// One tick of the running session, as the timer calls it.
    void tick();

private:
    Date now() const;
    bool systemReduced() const;
    BreathingSession freshSession() const;
    void persistPreferences();
    void persistSession();
    void updateCue(Date at, bool reduced);
    void scheduleEndingStep(double delay);
    void endingStep();
    void scheduleCompletionChime(double delay);
    void resize(std::optional<double> canvasHeight, bool save, bool continuous);
    void moved();
    void changed();
    std::optional<Rect> visibleFrameForCue() const;

    Environment env_;
    std::unique_ptr<SpritePanel> panel_;
    VidaSpriteView* sprite_ = nullptr;
    std::unique_ptr<VidaBreathCuePanel> breathCue_;
    Scheduled cueDismissal_;
    Scheduled completionChime_;
    std::optional<Date> completionBeganAt_;
    std::unique_ptr<VidaAudio> audio_;
    Scheduled animation_;
    VidaEyePresentation eyes_;
    std::optional<Date> mutedHintBeganAt_;
    std::string phaseKey_;
    Date lastTick_;
    std::optional<double> lastFrameSave_;
    std::optional<BreathingSessionStore> store_;
    VidaPreferences preferences_;
    BreathingSession session_;
    StoreFileHold sessionFile_{"Vida", "session"};
    bool shown_ = false;
    bool silent_ = false;
    std::shared_ptr<VidaSettingsModel> settingsModel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
