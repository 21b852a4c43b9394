#pragma once

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Snake/SnakeSpeed.hpp"

#include <cstdint>

namespace quillabode {

/// Posted after every write of the store, so the game and the settings form see each other's changes.
inline constexpr const char* quillabodeSnakePreferencesChanged = "Quillabode.SnakePreferencesChanged";

/// The snake's settings and best score in the user defaults. Keeps nothing itself: every read goes to
/// the defaults, so several stores on one database always agree.
class SnakeStore {
public:
    static constexpr const char* bestKey = "snake.bestScore.v1";
    static constexpr const char* soundsKey = "snake.sounds.v1";
    static constexpr const char* speedKey = "snake.speed.v1";
    static constexpr const char* rampKey = "snake.rampAsEating.v1";
    static constexpr const char* dimKey = "snake.backdropDim.v1";

    static constexpr std::int64_t maxBest = 2048 * 2048;
    static constexpr double minDim = 0;
    static constexpr double maxDim = 0.8;
    static constexpr double defaultDim = 0.15;

    explicit SnakeStore(SettingsStore& defaults, NotificationCenter& center = NotificationCenter::standard())
        : defaults_(defaults), center_(center) {}

    SettingsStore& defaults() const { return defaults_; }
    NotificationCenter& notifications() const { return center_; }

    /// The stored best in 0...4194304; 0 when absent or not a whole number.
    std::int64_t bestScore() const;
    /// Keeps the better of the stored best and score, writes it (also when unchanged), posts, and
    /// returns it. The only way to write the best score.
    std::int64_t record(std::int64_t score);

    /// A stored Boolean; true when absent or of another type.
    bool sounds() const;
    void setSounds(bool on);
    /// The stored level clamped to 1...9 (a value that is not a whole number reads as level 1);
    /// level 4 when absent.
    SnakeSpeed speed() const;
    void setSpeed(SnakeSpeed speed);
    /// A stored Boolean; true when absent or of another type.
    bool rampAsEating() const;
    void setRampAsEating(bool on);
    /// A stored number clamped to 0...0.8; 0.15 when absent or not a number.
    double backdropDim() const;
    /// Stores the value clamped to 0...0.8 (anything not a number as 0).
    void setBackdropDim(double dim);

    static double clampDim(double dim);

private:
    /// The key as a whole number: 0 when it is not one; a whole number beyond 64 bits saturates.
    std::int64_t storedInteger(const char* key) const;
    void changed();

    SettingsStore& defaults_;
    NotificationCenter& center_;
};

} // namespace quillabode
