#pragma once

#include "Foundation/Date.hpp"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>

class QComboBox;
class QPushButton;

namespace quillabode {

class NotificationCenter;
class SettingsNote;
class SettingsSwitch;
class SettingsStore;

/// The ledger character's settings page: whether quick add works, carrying unfinished tasks over, how long
/// finished items stay, exporting and erasing. It reads the ledger file once and never writes it: every change
/// and action is posted in this process as "quillabode.verivuSettingsChanged" for the ledger controller.
class VerivuSettingsForm : public QWidget {
public:
    static constexpr const char* captureShortcutKey = "dedazud.verivu.captureShortcutOK";

    VerivuSettingsForm(const std::filesystem::path& ledgerFile, const SettingsStore& defaults,
                       NotificationCenter& notifications, Date now, QWidget* parent = nullptr);

    bool carryOver() const { return carryOver_; }
    /// 0 keeps finished items forever.
    std::int64_t keepDays() const { return keepDays_; }

    SettingsNote* captureNote() const { return captureNote_; }
    SettingsSwitch* carrySwitch() const { return carrySwitch_; }
    QComboBox* keepPicker() const { return keepPicker_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* eraseButton() const { return eraseButton_; }
    SettingsNote* problemNote() const { return problemNote_; }

    /// Asks before erasing; true for "Erase". None set: a confirmation dialog.
    std::function<bool()> confirmErase;

    /// Reads the quick-add key's state again.
    void refreshCaptureNote();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void post(const char* key, const QVariant& value);
    bool askToErase();

    const SettingsStore& defaults_;
    NotificationCenter& notifications_;
    bool carryOver_ = true;
    std::int64_t keepDays_ = 0;
    SettingsNote* captureNote_ = nullptr;
    SettingsSwitch* carrySwitch_ = nullptr;
    QComboBox* keepPicker_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* eraseButton_ = nullptr;
    /// Why the ledger file cannot be read; none while it can.
    SettingsNote* problemNote_ = nullptr;
};

} // namespace quillabode
