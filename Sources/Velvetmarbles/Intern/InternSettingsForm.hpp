#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillabode {

class OrlekInternRuntime;
class SettingsRow;
class SettingsToggle;

/// What the intern's settings page shows: a copy of his facade's settings, read again after every change.
class InternSettingsModel {
public:
    /// Set once the application has made him; without it the page shows these initial values.
    OrlekInternRuntime* runtime = nullptr;
    std::string account = "work";
    std::string model;
    std::string effort;
    bool muted = true;
    std::string connection;
    bool connecting = false;
    bool hasEmail = false;
    /// What keeps his language-model program from running; empty when it can run.
    std::string brainTrouble;
    /// What keeps his settings file from being read or saved, as "Can’t read <file>: <reason>"; empty while
    /// nothing does.
    std::string settingsProblem;
    /// Whether his settings take no change (his file did not read when the run began).
    bool settingsLocked = false;
    /// The page redraws itself.
    std::function<void()> onChanged;
    /// Set by the application to bring out his controls; this page never calls it.
    std::function<void()> onControls;

    void refresh();
    /// Reads him again and redraws the page only when something changed: the window was shown or brought forward,
    /// and the user may have mended his settings file meanwhile.
    void readAgain();
    std::vector<std::string> models() const;
    std::vector<std::string> efforts() const;
    void setAccount(const std::string& name);
    void setModel(const std::string& name);
    void setEffort(const std::string& name);
    void setVoice(bool on);
    void connectEmail();

private:
    void read();
};

/// The intern's settings page: account and e-mail, voice, model and effort.
class InternSettingsForm : public QWidget {
public:
    explicit InternSettingsForm(std::shared_ptr<InternSettingsModel> model, QWidget* parent = nullptr);
    ~InternSettingsForm() override;

    // The controls, for tests.
    QComboBox* accountPicker() const { return account_; }
    SettingsRow* emailRow() const { return emailRow_; }
    QPushButton* emailButton() const { return email_; }
    SettingsToggle* voiceToggle() const { return voice_; }
    QComboBox* modelPicker() const { return modelPicker_; }
    /// What keeps his language-model program from running; null while it can run.
    QLabel* brainNote() const { return brainNote_; }
    /// Why his settings file cannot be read; null while it reads.
    QLabel* fileNote() const { return fileNote_; }
    QComboBox* effortPicker() const { return effort_; }

    /// "Extra high" for "xhigh", otherwise the name with a capital.
    static std::string effortTitle(const std::string& effort);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::shared_ptr<InternSettingsModel> model_;
    QVBoxLayout* layout_;
    QComboBox* account_ = nullptr;
    SettingsRow* emailRow_ = nullptr;
    QPushButton* email_ = nullptr;
    SettingsToggle* voice_ = nullptr;
    QComboBox* modelPicker_ = nullptr;
    QLabel* brainNote_ = nullptr;
    QLabel* fileNote_ = nullptr;
    QComboBox* effort_ = nullptr;
};

} // namespace quillabode
