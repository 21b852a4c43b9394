#pragma once

#include "Settings/Observable.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace quillabode {

struct SettingsContext;
class SettingsToggle;

/// The "About" pane: the application's icon, name and version, its web page, support address and
/// feedback form, and the update controls.
class AboutSettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsForm(SettingsContext& context, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QPushButton* websiteLink() const { return website_; }
    QPushButton* supportLink() const { return support_; }
    QPushButton* feedbackButton() const { return feedback_; }
    SettingsToggle* automaticToggle() const { return automatic_; }
    QPushButton* checkButton() const { return check_; }
    QLabel* updateNote() const { return updateNote_; }
    /// Says that nothing checks on its own where no update framework runs.
    QLabel* automaticNote() const { return automaticNote_; }
    /// Says when the web page or the support address could not be opened.
    QLabel* linkNote() const { return linkNote_; }

    /// "Version 1.2.3", or "Version Development" without a version.
    static QString versionText(const std::optional<std::string>& version);

private:
    void open(SettingsContext& context, const std::string& url, const QString& failure);

    QLabel* version_;
    QPushButton* website_;
    QPushButton* support_;
    QPushButton* feedback_;
    SettingsToggle* automatic_;
    QPushButton* check_;
    QLabel* updateNote_;
    QLabel* automaticNote_;
    QLabel* linkNote_;
    Subscription subscription_;
};

} // namespace quillabode
