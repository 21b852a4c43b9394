#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Intern/InternRuntime.hpp"
#include "Intern/OrlekController.hpp"
#include "Intern/OrlekInternRuntimeEmail.hpp"
#include "Intern/OrlekInternRuntimeMicrophone.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/Conversation.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/Recorder.hpp"
#include "Orlek/Voice.hpp"
#include "Platform/HotKeys.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace quillabode {

class AudioOutput;
class Pointer;
class ReduceMotion;
class Screens;

class OrlekInternRuntimeServices;
class OrlekMenuWatch;

/// The personal intern as the application holds him: his windows and conversation made on first need, his
/// settings with their setters, his menu's actions, and Escape taken only while his box is open and he is
/// the focused character. The services he makes for himself, his listening and the e-mail sign-in are parts
/// of their own that he owns and speaks for. Main thread only.
class OrlekInternRuntime final : public InternRuntime, private orlek::ConversationView {
public:
    /// Who the Escape grab belongs to.
    static constexpr HotKeyIdentity escapeIdentity{fourCharacterCode("INTR"), 1};
    static constexpr std::uint32_t escapeKeyCode = 53;

    using Transcribed = OrlekInternRuntimeMicrophone::Transcribed;

    struct Environment {
        orlek::Config& config;
        Scheduler& scheduler;
        const Clock& clock;
        const Screens& screens;
        const Pointer& pointer;
        ReduceMotion& reduceMotion;
        HotKeys& hotKeys;
        /// Where the voice is played; none leaves him silent.
        AudioOutput* audio = nullptr;
        std::optional<std::filesystem::path> resources;
        /// The launch argument "--mute-intern-for-testing" was given.
        bool mutedForTesting = false;
        /// Stands in for the voice in tests; none makes the real one.
        OrlekVoice* voice = nullptr;
        /// Stands in for the slow services in tests; none makes the real ones.
        std::optional<orlek::ConversationServices> services;
        /// Kept for his lifetime (the suite and configuration he was made with).
        std::vector<std::shared_ptr<void>> owned;
        /// The audio module whose input device is his microphone; none leaves him without one.
        std::optional<std::filesystem::path> audioModule;
        /// Stands in for the microphone in tests; none makes the real one.
        orlek::AudioCapture* capture = nullptr;
        /// Where recordings are made; none uses the private recording folder.
        std::function<std::optional<std::filesystem::path>()> recordingFolder;
        /// Stands in for the speech-to-text service in tests; none sends recordings to the real one.
        std::function<std::unique_ptr<orlek::VoiceCall>(const std::filesystem::path&, Transcribed)> transcribe;
    };

    /// The application's intern: his own settings suite and configuration under the user's home, and a hot
    /// key connection of his own for Escape.
    static std::unique_ptr<OrlekInternRuntime> makeStandard(Scheduler& scheduler, const Clock& clock,
                                                            const Screens& screens, const Pointer& pointer,
                                                            ReduceMotion& reduceMotion, AudioOutput* audio,
                                                            std::optional<std::filesystem::path> resources,
                                                            const std::vector<std::string>& arguments);

    explicit OrlekInternRuntime(Environment environment);
    ~OrlekInternRuntime() override;

    void activate() override;
    void deactivate() override;
    void pause() override;
    void shutdown() override;
    void setKeyboardFocus(bool focused) override;
    PanelWindow* desktopWindow() override;
    std::vector<PanelWindow*> attachmentWindows() const override;
    void moveDesktop(Point origin) override;
    void setVisibleHeight(double height, bool continuous) override;
    double renderingScale() const override;
    void updateMousePassthrough() override;
    bool followsPointer() const override;
    bool isDragging() const override;
    void refreshDesktopAttachments() override;
    std::optional<Rect> artworkFrame() const override;
    std::optional<Rect> bubbleArtworkFrame() const override;
    std::optional<double> faceY() const override;
    void openControls(bool typed) override;
    bool controlsAreVisible() const override;
    std::vector<MenuItem> contextMenuItems() override;
    void perform(const std::string& action) override;
    void closeFromUser() override;

    // Settings.
    std::string account() const { return env_.config.account(); }
    std::string model() const { return env_.config.model(); }
    std::string effort() const { return env_.config.effort(); }
    bool muted() const override { return env_.mutedForTesting || env_.config.muted(); }
    void setAccount(const std::string& name);
    void setModel(const std::string& name);
    void setEffort(const std::string& name);
    void setMuted(bool on);
    void normalBrain();
    /// What keeps his language-model program from running, for his settings page; nothing when it can run.
    std::optional<std::string> brainTrouble() const;
    /// His own settings file.
    static std::filesystem::path settingsFile();
    /// What keeps his settings file from being read or saved, as a line for his page ("Can’t read <file>:
    /// <reason>", "Can’t save <file>: <reason>. His changes are kept…"), as last found; nothing while it reads and
    /// saves.
    std::optional<std::string> settingsProblem() const;
    /// Tries his settings file again (a read or a save that failed): the user may have mended it. A change of the
    /// problem reaches onChange and the observers.
    void checkSettingsFile();
    /// Whether his settings take no change: his file could not be read when the run began, so this run is on his
    /// defaults and leaves the file to the next start. A change that could not be saved yet is still taken.
    bool settingsLocked() const;

    // The e-mail connection: the user's own sign-in tool, asked to keep every permission and add mail. Refused
    // while his settings take no change: the account would be the one his defaults name, not the user's.
    void connectEmail();
    bool isConnectingEmail() const { return email_.isConnectingEmail(); }
    bool hasEmailPermission() const { return env_.config.mailPermission(account()); }
    const std::string& connectionMessage() const { return email_.connectionMessage(); }
    /// Called, beside onChange, after every change of his settings or of the connection (the settings page).
    void addObserver(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

    /// Whether Escape is held.
    bool holdsEscape() const { return escapeKey_.has_value(); }
    /// Whether one of the application's menus is open while he wants Escape (it is the menu's meanwhile).
    bool menuTracking() const;
    bool hasController() const { return controller_ != nullptr; }
    OrlekController* controller() { return controller_.get(); }
    orlek::Conversation* conversation() { return conversation_.get(); }

private:
    void ready();
    /// Wants Escape or lets it go; while a menu of the application is open the menu keeps it, and he takes it
    /// when the last menu has closed.
    void grabEscape(bool on);
    void holdEscape(bool on);
    void menusChanged();
    void escapePressed();
    void closeStep();
    void changed();
    /// Whether his settings file reads, so that a change can be kept; says why not in the log.
    bool settingsTakeChanges() const;

    // ConversationView
    bool active() const override;
    void willShowControls() override;
    void openChanged(bool open) override;
    void show(const std::string& text, const std::optional<std::string>& spoken, Mode mode, orlek::Pose pose,
              std::function<void()> then) override;
    void thinking() override;
    void fillWhileThinking() override;
    void showInputRow() override;
    void startListening() override;
    void listenForChoice(std::function<void(const std::string&)> heard) override;
    void advance() override;
    void closeBox() override;
    Mode mode() const override;
    void setMode(Mode mode) override;
    bool inputRowShowing() const override;
    void updateBadge() override;
    void blip(orlek::Blip blip) override;
    void stopVoice() override;
    bool recording() const override { return microphone_ && microphone_->recording(); }
    void discardRecording() override;

    OrlekVoice& voice();

    Environment env_;
    orlek::InternLog log_;
    bool desktopFocused_ = true;
    std::optional<HotKeyRegistration> escapeKey_;
    bool escapeHandlerInstalled_ = false;
    bool escapeWanted_ = false;
    std::unique_ptr<OrlekMenuWatch> menuWatch_;
    std::unique_ptr<OrlekVoice> ownVoice_;
    std::unique_ptr<OrlekInternRuntimeServices> ownServices_;
    std::unique_ptr<OrlekController> controller_;
    std::unique_ptr<orlek::Conversation> conversation_;
    // Made after the conversation it listens for, and gone before it.
    std::unique_ptr<OrlekInternRuntimeMicrophone> microphone_;
    Scheduled filler_;
    std::mt19937 random_{std::random_device{}()};
    std::vector<std::function<void()>> observers_;
    OrlekInternRuntimeEmail email_;
    /// His settings store's problem observer: a save that fails a moment after a change is said at once.
    int settingsProblemObserver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
