#pragma once

#include "Audio/InterfaceSoundCue.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/StoreFileHold.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/Weakly.hpp"
#include "Ledger/VerivuLedger.hpp"
#include "Ledger/VerivuStore.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class Clock;
class ManifestCharacterController;
class NotificationCenter;
class Screens;
class VerivuPanel;

/// The ledger character's ability: it owns the day ledger, its file and its panel, turns every action in the
/// panel into a change that it saves and shows, animates Verivu with short poses, paints the open-task count
/// onto her art, keeps the ledger on the current day, and carries out what the ledger's settings page posts.
class VerivuController final : public ManifestCharacterAbility {
public:
    /// Posted in this process only by the ledger's settings page; its info holds one of "carryOver" (bool),
    /// "keepDays" (7, 30 or 0 for forever) or "action" ("export" or "erase").
    static constexpr const char* settingsChanged = "quillabode.verivuSettingsChanged";
    static constexpr const char* exportName = "Verivu ledger.md";
    static constexpr const char* exportFailure = "Couldn’t save the Markdown file";

    /// What the controller reaches outside itself.
    struct Environment {
        const Clock& clock;
        Scheduler& scheduler;
        const Screens& screens;
        NotificationCenter& notifications;
        /// The user's Application Support folder; the ledger file lies below it.
        std::filesystem::path applicationSupport;
        /// The desktop's Reduce Motion setting.
        std::function<bool()> reduceMotion;
        /// The user's time zone now; none: the system's.
        std::function<TimeZone()> timeZone = nullptr;
        /// Puts plain text on the clipboard; none: the application's clipboard.
        std::function<void(const std::string&)> copyText = nullptr;
        /// Asks where to export, proposing a file name; none when cancelled. None set: a native save dialog.
        std::function<std::optional<std::filesystem::path>(const std::string& proposed)> chooseExportFile = nullptr;
    };

    /// "<Application Support>/Velvetmarbles/dedazud/verivu/ledger.json".
    static std::filesystem::path ledgerURL(const std::filesystem::path& applicationSupport);

    /// No store: the ledger file below the environment's Application Support.
    VerivuController(std::weak_ptr<ManifestCharacterController> runtime, Environment environment,
                     std::optional<std::filesystem::path> store = std::nullopt);
    ~VerivuController() override;
    VerivuController(const VerivuController&) = delete;
    VerivuController& operator=(const VerivuController&) = delete;

    // The ability.
    std::vector<PanelWindow*> attachmentWindows() const override;
    std::string accessibilityValue() const override;
    std::optional<std::string> artworkPose() const override { return pose_; }
    std::optional<std::string> statusOverride() const override;
    void activate() override;
    void deactivate() override;
    void pause() override { deactivate(); }
    void resumeMonitoring() override { activate(); }
    void draw(QPainter& painter, const QRectF& rect, double unit) override;

    const VerivuLedger& ledger() const { return ledger_; }
    const VerivuStore& store() const { return store_; }
    VerivuPanel& panel() { return *panel_; }
    /// Between activate() and deactivate().
    bool active() const { return dayTimer_.isActive(); }

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::ledger; }
    void connect(const AbilityHooks& hooks) override {
        onClose = hooks.closeFromUser;
        onDismiss = hooks.dismiss;
        onSettings = hooks.openSettings;
        onSound = hooks.playSound;
    }
    bool panelOpen() const override { return panelVisible(); }
    /// The ledger answers with its sound even when no place beside the character fitted.
    bool present() override {
        rollover();
        refresh();
        if (anchor()) {
            takeKeyboard();
            tellSetAside();
        }
        return true;
    }
    void anchorPanel() override { anchor(); }
    void dismissPanel() override {
        closePanel();
        endEditing(true);
    }
    /// Whether the ledger panel is open.
    bool panelVisible() const;
    /// Places the panel beside the character; false (and the panel ordered out) when no place fits.
    bool anchor();
    /// Moves to a new day when the day changed: saves, shows it and welcomes back after a gap.
    void rollover();
    /// Shows the ledger as it stands, in the panel and on the character.
    void refresh();
    /// Makes the placed panel key and front and gives its entry field the keyboard.
    void takeKeyboard();
    /// Orders the panel out.
    void closePanel();
    /// Ends every row edit in progress, committing or not.
    void endEditing(bool commit);
    /// Says once in the open panel where an unreadable ledger file was kept, when the store set one aside.
    void tellSetAside();

    /// Why the ledger file could not be read, or written after it was, while that lasts; none otherwise.
    const std::optional<std::string>& fileProblem() const { return ledgerFile_.problem(); }

    /// The panel's actions, as its callbacks call them. add() is false when the line was refused because the
    /// ledger file cannot be read: the entry field keeps it.
    bool add(const std::string& line);
    void toggle(const UUID& id);
    void edit(const UUID& id, const std::string& text);
    void remove(const UUID& id);
    void undo();
    void move(const UUID& id, int step);
    void copyDay();
    /// The settings page's notification info.
    void applySettings(const Json& info);

    std::function<void()> onClose;
    std::function<void()> onDismiss;
    std::function<void()> onSettings;
    std::function<void(InterfaceSoundCue)> onSound;

private:
    TimeZone zone() const;
    /// Reads the ledger file while it has not been read yet; true once the ledger in memory is the file's. Until
    /// then nothing is changed or saved, and the panel and Verivu's status say why.
    bool ledgerRead();
    void showFileProblem();
    void save();
    void exportAll();
    void playWrite();
    void play(const std::string& name, double seconds);
    void redrawCharacter();

    Environment env_;
    std::unique_ptr<VerivuPanel> panel_;
    std::weak_ptr<ManifestCharacterController> renderer_;
    VerivuStore store_;
    VerivuLedger ledger_;
    std::optional<std::string> pose_;
    Scheduled poseWork_;
    std::vector<Scheduled> writeSteps_;
    struct Undo {
        VerivuItem item;
        long long index = 0;
    };
    std::optional<Undo> lastUndo_;
    Scheduled dayTimer_;
    int settingsObserver_ = 0;
    /// Until the file reads, the ledger in memory is not the user's and is never saved; after a failed save the
    /// panel says so and the day timer tries again, the change kept in memory.
    StoreFileHold ledgerFile_{"Verivu", "ledger"};
    /// Where the store set an unreadable ledger aside, until the open panel has said so.
    std::optional<std::filesystem::path> setAside_;
    Lifetime<VerivuController> lifetime_;
};

} // namespace quillabode
