#pragma once

#include "Dodi/ClaudeStatusLineConnector.hpp"
#include "Dodi/DodiAgentConnector.hpp"
#include "Foundation/Date.hpp"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillabode {

class DodiAgentService;
class DodiUsageService;
class SettingsNote;

/// The meter's page in the settings window: connecting and disconnecting the agents' hooks (and Claude Code's
/// status line with them), the live agent sessions with a jump to each, the plan and five-hour budget of the
/// Claude estimate, and the usage of both agents. The installers' errors show as they are.
class DodiSettingsForm : public QWidget {
public:
    struct Environment {
        std::shared_ptr<DodiUsageService> usage;
        std::shared_ptr<DodiAgentService> agents;
        /// A fresh connector for each check and each action.
        std::function<DodiAgentConnector(DodiProvider)> connector;
        std::function<ClaudeStatusLineConnector()> statusLine;
        /// The events file the hooks write.
        std::filesystem::path events;
        std::filesystem::path home;
        /// Opens a file viewer on the folder; the completion says, later, whether anything opened it.
        std::function<void(const std::filesystem::path&, std::function<void(bool opened)>)> revealFolder;
        std::function<Date()> now;

        static Environment standard();
    };

    explicit DodiSettingsForm(Environment environment, QWidget* parent = nullptr);
    ~DodiSettingsForm() override;

    /// Whether the text is a budget: a base-10 whole number, optionally signed, from 1 to 1,000,000,000.
    static std::optional<std::int64_t> validBudget(const std::string& text);
    /// Whether the events file holds a line from Codex.
    static bool codexHasReported(const std::filesystem::path& events);

    /// What the page shows when it appears: the budget, the connections and the status line's readability.
    void appeared();
    /// Shows the services' current state again.
    void refresh();

    // The controls, for the window and for tests.
    QCheckBox* includeProject;
    /// What "Project name" saves, wrapped under its row.
    SettingsNote* projectNote;
    QPushButton* claudeButton;
    QLabel* claudeStatus;
    QPushButton* codexButton;
    QLabel* codexStatus;
    SettingsNote* errorNote;
    QWidget* sessions;
    QComboBox* plan;
    QLineEdit* budget;
    QPushButton* resetBudget;
    SettingsNote* budgetNote;
    QWidget* usageRows;
    /// Says that nothing could open a folder the user asked to see.
    SettingsNote* folderNote;

    bool claudeHooks() const { return claudeHooks_; }
    bool codexHooks() const { return codexHooks_; }
    const std::optional<std::string>& connectionError() const { return connectionError_; }

    /// The Claude Code button's action: hooks and status line together, or neither.
    void claudeAction();
    void codexAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void budgetEdited();
    void planChosen(int index);
    void resetToDefault();
    void showConnections();
    void rebuildSessions();
    void rebuildUsage();
    void revealFolder(const std::filesystem::path& folder);

    Environment environment_;
    std::optional<std::string> connectionError_;
    bool claudeHooks_ = false;
    bool codexHooks_ = false;
    int usageObservation_ = 0;
    int agentObservation_ = 0;
    bool updating_ = false;
};

} // namespace quillabode
