#pragma once

#include "Settings/LibraryWindowController.hpp"
#include "Settings/SettingsContext.hpp"

#include <memory>

namespace quillabode {

class ControlSystem;
class SettingsRoot;
class SettingsStore;
class SettingsWindow;

/// The settings window and its model. The model lives from the start; the window is made when first needed
/// (most sessions never open it), hidden by closing and shown again by present().
class QtLibraryWindowController final : public LibraryWindowController {
public:
    struct Environment {
        SettingsStore& defaults;
        const CharacterCatalog& catalog;
        std::vector<SettingsCharacter> characters;
        const ControlSystem* control = nullptr;
        std::unique_ptr<LoginItem> login;
        std::unique_ptr<ZozedFocusModeSettings> focusMode;
        /// Opens an address; `done` hears later whether something opened it.
        std::function<void(const std::string& url, std::function<void(bool opened)> done)> openURL;
        std::function<void()> sendFeedback;
        std::optional<std::string> version;
        std::optional<std::filesystem::path> icon;
        std::string website;
        std::string supportEmail;
        std::function<bool()> reduceMotion;
        /// Forms of characters whose subsystems bring their own, by character id.
        std::map<std::string, std::function<QWidget*()>> characterForms = {};
    };

    explicit QtLibraryWindowController(Environment environment);
    ~QtLibraryWindowController() override;

    SettingsModel& model() override { return *model_; }
    void present(const std::optional<std::string>& page) override;
    void setActive(const std::string& active, const std::vector<std::string>& onScreen,
                   const std::vector<std::string>& available) override;
    void updateInspection() override;
    bool isVisible() const override;
    void orderOut() override;

    /// The window, made now if it was not yet.
    SettingsWindow& window();
    SettingsRoot& root();
    ZozedFocusModeSettings* focusMode() const { return focusMode_.get(); }

private:
    /// The close path, shared by the close button and Escape: ends a size drag, stops telling the
    /// meter it is looked at, and ends a shortcut recording.
    void windowShouldClose();
    void makeWindow();

    std::unique_ptr<LoginItem> login_;
    std::unique_ptr<ZozedFocusModeSettings> focusMode_;
    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<SettingsContext> context_;
    std::unique_ptr<SettingsWindow> window_;
    SettingsRoot* root_ = nullptr;
};

} // namespace quillabode
