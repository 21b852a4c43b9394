#pragma once

#include "Foundation/Color.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/Weakly.hpp"
#include "Snake/SnakeBoardLayout.hpp"
#include "Snake/SnakeGame.hpp"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;

namespace quillabode {

class Clock;
class DialogueButton;

/// The game's only view: it draws the board as pixel art at the character's art-pixel size, turns keys into
/// the five callbacks, and shows the panel with its buttons while the game is paused or over. Its own
/// coordinates in the drawing code count y upwards from the bottom, as the board's rows do.
class SnakeGameView final : public QWidget {
public:
    struct Environment {
        Scheduler& scheduler;
        const Clock& clock;
        /// The desktop's Reduce Motion setting, read at each update and each glow.
        std::function<bool()> reduceMotion;
    };

    static constexpr Color ink{0.16, 0.22, 0.18};
    static constexpr Color leaf{0.48, 0.66, 0.40};
    static constexpr Color leafLight{0.69, 0.79, 0.53};
    static constexpr Color paper{0.96, 0.95, 0.87};
    static constexpr Color foodColor{0.91, 0.57, 0.34};
    static constexpr Color glowColor{1.0, 0.72, 0.36};
    static constexpr double speedNoticeSeconds = 1.2;
    static constexpr double pulseInterval = 1.0 / 24;
    static constexpr const char* helpLine = "↑ ↓ ← → / WASD   ·   Space pause   ·   Esc quit";

    /// Sized to the board's area; the only way to make one.
    SnakeGameView(const SnakeBoardLayout& board, const SnakeGame& game, std::int64_t best, Environment environment,
                  QWidget* parent = nullptr);
    ~SnakeGameView() override;

    using QWidget::update;
    /// Shows a new state.
    void update(const SnakeGame& game, std::int64_t best, bool newBest);
    /// Shows "Speed · <title>" until 1.2 s after the last flash.
    void flashSpeed(const std::string& title);
    double backdropDim() const { return backdropDim_; }
    void setBackdropDim(double dim);

    /// Gives a key to the game: true when it was the game's (also when the game ignores it).
    bool keyDown(QKeyEvent* event);

    std::function<void(SnakeDirection)> onDirection;
    std::function<void()> onPause;
    std::function<void()> onQuit;
    std::function<void()> onRestart;
    std::function<void(int)> onSpeed;

    const SnakeBoardLayout& board() const { return board_; }
    const SnakeGame& game() const { return game_; }
    std::int64_t best() const { return best_; }
    bool newBest() const { return newBest_; }
    const std::optional<std::string>& speedNotice() const { return speedNotice_; }
    bool pulsing() const { return pulseTimer_.isActive(); }
    /// "Game over, score 7, best 12, new best".
    std::string accessibilityValue() const;
    DialogueButton& pauseButton() const { return *pause_; }
    DialogueButton& quitButton() const { return *quit_; }
    DialogueButton& restartButton() const { return *restart_; }
    /// The glow's opacity factor now: 0.8 with Reduce Motion, else pulsing from 0.55 to 1.
    double glowFactor() const;
    /// The score's glyph rows (top first), three pixels each; "1" is lit.
    static const char* const* scoreGlyph(int digit);
    /// Where the score's digits stand: left edge and width in points.
    std::pair<double, double> scoreSpan() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutButtons();
    void updatePulse();
    void ensureGrid();
    void togglePause();
    void leave();
    void playAgain();
    bool finished() const;

    SnakeBoardLayout board_;
    SnakeGame game_;
    std::int64_t best_;
    bool newBest_ = false;
    Environment env_;
    double backdropDim_ = 0.15;
    Scheduled pulseTimer_;
    Date pulseStart_;
    std::optional<std::string> speedNotice_;
    Scheduled speedNoticeWork_;
    DialogueButton* pause_;
    DialogueButton* quit_;
    DialogueButton* restart_;
    QImage grid_;
    Lifetime<SnakeGameView> lifetime_;
};

} // namespace quillabode
