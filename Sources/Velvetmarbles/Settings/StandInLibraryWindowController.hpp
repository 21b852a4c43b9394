#pragma once

#include "Settings/LibraryWindowController.hpp"

#include <memory>

class QLabel;
class QWidget;

namespace quillabode {

class CharacterCatalog;

/// The settings window until its panes exist: a plain window titled "Quillabode Settings" that
/// names the page it was opened on.
class StandInLibraryWindowController final : public LibraryWindowController {
public:
    StandInLibraryWindowController(SettingsStore& defaults, const CharacterCatalog& characters);
    ~StandInLibraryWindowController() override;

    SettingsModel& model() override { return model_; }
    void present(const std::optional<std::string>& page) override;
    void setActive(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&) override {}
    void updateInspection() override {}
    bool isVisible() const override;

private:
    const CharacterCatalog& characters_;
    SettingsModel model_;
    std::unique_ptr<QWidget> window_;
    QLabel* page_ = nullptr;
};

} // namespace quillabode
