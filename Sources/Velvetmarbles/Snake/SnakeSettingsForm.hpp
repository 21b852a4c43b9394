#pragma once

#include "Settings/Observable.hpp"
#include "Snake/SnakeStore.hpp"

#include <QWidget>

#include <cstdint>

class QLabel;
class QSlider;

namespace quillabode {

class SettingsToggle;

/// The snake's settings page: the best score, game sounds, the speed and the speed-up, the backdrop dim, and
/// the keys. It writes the store only where a control differs from it, and reads everything back whenever the
/// store says it was written, so a best score or a speed changed in the game shows at once.
class SnakeSettingsForm final : public QWidget {
public:
    /// The dim slider's steps per unit of dim.
    static constexpr int dimSteps = 1000;

    SnakeSettingsForm(bool interfaceSounds, SnakeStore store, QWidget* parent = nullptr);
    ~SnakeSettingsForm() override;

    bool interfaceSounds() const { return interfaceSounds_; }
    std::int64_t best() const { return best_; }
    bool sounds() const { return sounds_; }
    double speed() const { return speed_; }
    bool ramp() const { return ramp_; }
    double dim() const { return dim_; }

    /// The level a slider value stands for: truncated and kept within 1...9.
    static std::int64_t shownLevel(double speed);
    /// The dim as a whole percentage, halves away from zero.
    static long percent(double dim);

    QLabel* bestLabel() const { return bestLabel_; }
    SettingsToggle* soundsToggle() const { return soundsToggle_; }
    SettingsToggle* rampToggle() const { return rampToggle_; }
    QSlider* speedSlider() const { return speedSlider_; }
    QLabel* speedTitle() const { return speedTitle_; }
    QSlider* dimSlider() const { return dimSlider_; }
    QLabel* dimText() const { return dimText_; }

    /// The speed slider moved to a value (as the user moves it).
    void setSpeed(double value);
    /// The dim slider moved to a value.
    void setDim(double value);

private:
    void readStore();
    void showValues();

    bool interfaceSounds_;
    SnakeStore store_;
    std::int64_t best_ = 0;
    bool sounds_ = true;
    double speed_ = 4;
    bool ramp_ = true;
    double dim_ = SnakeStore::defaultDim;
    ObservableObject changes_;
    QLabel* bestLabel_ = nullptr;
    SettingsToggle* soundsToggle_ = nullptr;
    SettingsToggle* rampToggle_ = nullptr;
    QSlider* speedSlider_ = nullptr;
    QLabel* speedTitle_ = nullptr;
    QSlider* dimSlider_ = nullptr;
    QLabel* dimText_ = nullptr;
    int observer_ = 0;
    bool showing_ = false;
};

} // namespace quillabode
