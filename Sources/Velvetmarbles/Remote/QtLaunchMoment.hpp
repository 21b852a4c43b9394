#pragma once

#include "Foundation/Scheduler.hpp"
#include "Remote/LaunchMoment.hpp"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace quillabode {

class Clock;

/// The picture with its confetti. It takes no clicks: the panel below moves by its background.
class LaunchArtwork final : public QWidget {
public:
    explicit LaunchArtwork(QWidget* parent);
    QImage image;
    /// Seconds since the confetti started; none while there is none.
    std::optional<double> confettiTime;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The announcement's window: a titled tool window above the desktop's windows, in light colours
/// whatever the desktop's theme. Escape and the title bar's close button close it.
class LaunchPanel final : public QWidget {
public:
    LaunchPanel();
    std::function<void()> onEscape;
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class QtLaunchMoment final : public LaunchMoment {
public:
    static constexpr double confettiSeconds = 2;
    static constexpr double frameInterval = 1.0 / 30;

    /// Built-in characters are pictured by the application's pixel artwork from its resource folder.
    QtLaunchMoment(Scheduler& scheduler, const Clock& clock);
    /// The same, with the artwork read from the given folder (none: there is no artwork).
    QtLaunchMoment(Scheduler& scheduler, const Clock& clock, std::optional<std::filesystem::path> artworkFolder);
    ~QtLaunchMoment() override;

    bool show(const RemoteConfig::Launch& launch, const CharacterEntry& character, bool canBring,
              std::function<bool()> reduceMotion) override;
    void stopConfetti() override;
    void orderOut() override;
    bool isVisible() const override;
    void updateActions(bool canBring) override;
    void showNote(const std::string& text) override;

    LaunchPanel& panel() { return *panel_; }
    LaunchArtwork& art() { return *art_; }
    QLabel& headline() { return *headline_; }
    QLabel& line() { return *line_; }
    QPushButton& primary() { return *primary_; }
    QPushButton& later() { return *later_; }
    QPushButton& page() { return *page_; }
    QLabel& spaceHint() { return *spaceHint_; }
    QLabel& note() { return *note_; }
    bool confettiRunning() const { return timer_.isActive(); }

private:
    void layoutCopy();
    void startConfetti();
    void confettiTick();
    void performPrimary();
    void close();
    /// A rectangle with its origin at the bottom left of the content, as Qt places it.
    void place(QWidget& widget, double x, double y, double width, double height);

    Scheduler& scheduler_;
    const Clock& clock_;
    std::optional<std::filesystem::path> artworkFolder_;
    std::unique_ptr<LaunchPanel> panel_;
    LaunchArtwork* art_;
    QLabel* headline_;
    QLabel* line_;
    QPushButton* primary_;
    QPushButton* later_;
    QPushButton* page_;
    QLabel* spaceHint_;
    QLabel* note_;
    std::string name_;
    double height_ = 448;
    Scheduled timer_;
    double startedAt_ = 0;
    std::function<bool()> shouldReduceMotion_;
};

} // namespace quillabode
