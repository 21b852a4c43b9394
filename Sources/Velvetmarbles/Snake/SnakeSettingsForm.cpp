/*
 * Builds the settings page and keeps it in step with the store in both directions. A control's
 * change goes into the matching field and then to the store if the store differs; the store's
 * change notification runs readStore, which refills the fields, and showValues, which puts them on
 * the controls. The showing_ flag and the comparisons before each write keep these two paths from
 * feeding each other. The observer holds a bare pointer to the form, so it lives exactly as long
 * as the form does.
 */
#include "Snake/SnakeSettingsForm.hpp"

#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSlider.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsToggle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// A slider 200 points wide and its value's text, 74 points wide at the trailing edge.
QWidget* sliderStack(QSlider* slider, QLabel* text) {
    // Adding the slider and label to this layout makes them children of the stack, which then owns
    // them.
    auto* stack = new QWidget;
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Both widths are fixed so that the slider stays put when the text grows, as from 9% to 10%.
    slider->setFixedWidth(200);
    text->setFixedWidth(74);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(slider, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    return stack;
}

QLabel* secondaryDigits(QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setFont(SettingsStyle::monospacedDigitFont(13));
    SettingsStyle::makeSecondary(label);
    return label;
}

} // namespace

SnakeSettingsForm::SnakeSettingsForm(bool interfaceSounds, SnakeStore store, QWidget* parent)
    : QWidget(parent), interfaceSounds_(interfaceSounds), store_(store) {
    // Touches only fields, so it can run before any control exists; the toggles' bindings read
    // these fields.
    readStore();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* game = new SettingsGroup(QStringLiteral("Game"));
    bestLabel_ = new QLabel;
    bestLabel_->setFont(SettingsStyle::monospacedDigitFont(13));
    game->addRow(new SettingsRow(QStringLiteral("Best score"), std::nullopt, bestLabel_));
    soundsToggle_ = new SettingsToggle(QStringLiteral("Game sounds"),
                                       interfaceSounds_ ? QStringLiteral("Uses interface sounds and volume")
                                                        : QStringLiteral("Turn on Interface sounds in Settings"),
                                       Binding<bool>{[this] { return sounds_; },
                                                     [this](bool on) {
                                                         // The field changes before the store is written, so
                                                         // whatever the write sets off already reads the new
                                                         // value.
                                                         sounds_ = on;
                                                         if (on != store_.sounds()) store_.setSounds(on);
                                                     },
                                                     &changes_});
    // With interface sounds off the toggle still shows the stored choice but cannot be changed,
    // and its subtitle says where to turn them on.
    soundsToggle_->setEnabled(interfaceSounds_);
    game->addRow(soundsToggle_);
    layout->addWidget(game);

    auto* speed = new SettingsGroup(QStringLiteral("Speed"));
    speedSlider_ = new SettingsSlider;
    // The range is set before valueChanged is connected: a new slider stands at 0, and raising the
    // minimum moves it to 1, which would otherwise be written to the store as the user's speed.
    speedSlider_->setRange(1, 9);
    speedSlider_->setSingleStep(1);
    speedSlider_->setPageStep(1);
    speedSlider_->setAccessibleName(QStringLiteral("Snake speed"));
    speedTitle_ = secondaryDigits();
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (!showing_) setSpeed(value);
    });
    speed->addRow(new SettingsRow(QStringLiteral("Speed"), std::nullopt, sliderStack(speedSlider_, speedTitle_)));
    rampToggle_ = new SettingsToggle(QStringLiteral("Speed up as I eat"),
                                     QStringLiteral("Gets a little faster with every bite, up to a limit"),
                                     Binding<bool>{[this] { return ramp_; },
                                                   [this](bool on) {
                                                       ramp_ = on;
                                                       if (on != store_.rampAsEating()) store_.setRampAsEating(on);
                                                   },
                                                   &changes_});
    speed->addRow(rampToggle_);
    layout->addWidget(speed);

    auto* board = new SettingsGroup(QStringLiteral("Board"));
    dimSlider_ = new SettingsSlider;
    // Sliders hold whole numbers, so the dim is kept in thousandths: position 150 is a dim of
    // 0.15, shown as 15%.
    dimSlider_->setRange(0, static_cast<int>(SnakeStore::maxDim * dimSteps));
    dimSlider_->setAccessibleName(QStringLiteral("Background dim"));
    dimText_ = secondaryDigits();
    connect(dimSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (!showing_) setDim(static_cast<double>(value) / dimSteps);
    });
    board->addRow(new SettingsRow(QStringLiteral("Background dim"), std::nullopt, sliderStack(dimSlider_, dimText_)));
    layout->addWidget(board);

    auto* controls = new SettingsGroup(QStringLiteral("Controls"));
    const std::pair<const char*, const char*> keys[] = {{"Move", "Arrow keys or WASD"},
                                                        {"Faster / slower", "+  /  −"},
                                                        {"Pause / resume", "Space"},
                                                        {"Quit to desktop", "Esc"}};
    for (const auto& [title, text] : keys)
        controls->addRow(new SettingsRow(QString::fromUtf8(title), std::nullopt,
                                         SettingsStyle::label(QString::fromUtf8(text), 13, QFont::Normal, true)));
    layout->addWidget(controls);
    layout->addWidget(new SettingsNote(QStringLiteral("Play on Snake’s screen. Avoid walls and yourself.")));
    layout->addStretch();

    // Also runs for changes made outside this page, such as a new best score from the game.
    observer_ = store_.notifications().addObserver(quillabodeSnakePreferencesChanged, [this] {
        readStore();
        showValues();
    });
    // Comes last because it uses the labels and sliders built above without checking them for
    // null.
    showValues();
}

// Without this the next notification would call into a destroyed form.
SnakeSettingsForm::~SnakeSettingsForm() { store_.notifications().removeObserver(observer_); }

// 4.9 gives 4, 0.3 gives 1 and 12 gives 9; infinities and NaN give 1. The inner clamp comes before
// the cast because converting a double too large for the integer type is undefined.
std::int64_t SnakeSettingsForm::shownLevel(double speed) {
    if (!std::isfinite(speed)) return 1;
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::clamp(speed, -1e9, 1e9)), 1, 9);
}

long SnakeSettingsForm::percent(double dim) { return std::lround(dim * 100); }

void SnakeSettingsForm::readStore() {
    best_ = store_.bestScore();
    sounds_ = store_.sounds();
    speed_ = static_cast<double>(store_.speed().level());
    ramp_ = store_.rampAsEating();
    dim_ = store_.backdropDim();
}

// The store gets the nearest level, so 4.6 gives 5, whereas shownLevel truncates; the slider hands
// over whole numbers, for which the two agree.
void SnakeSettingsForm::setSpeed(double value) {
    speed_ = value;
    const auto level = std::clamp<std::int64_t>(std::llround(std::clamp(value, -1e9, 1e9)), 1, 9);
    // Writing only a real change avoids a needless round of notification and re-reading.
    if (level != store_.speed().level()) store_.setSpeed(SnakeSpeed(level));
    showValues();
}

// Keeps the value as given; rounding happens only for the slider position and the percentage in
// showValues.
void SnakeSettingsForm::setDim(double value) {
    dim_ = value;
    if (value != store_.backdropDim()) store_.setBackdropDim(value);
    showValues();
}

void SnakeSettingsForm::showValues() {
    // Showing the values moves the sliders; that is not the user's doing.
    showing_ = true;
    bestLabel_->setText(QString::number(best_));
    const QString title = QString::fromStdString(SnakeSpeed(shownLevel(speed_)).title());
    speedSlider_->setValue(static_cast<int>(shownLevel(speed_)));
    speedTitle_->setText(title);
    speedSlider_->setAccessibleDescription(title);
    // The slider may land beside the real value: a dim of 0.1234 goes to position 123. Without
    // showing_ its signal would come back as 0.123 and overwrite the stored dim.
    dimSlider_->setValue(static_cast<int>(std::lround(dim_ * dimSteps)));
    const long shown = percent(dim_);
    dimText_->setText(QStringLiteral("%1%").arg(shown));
    dimSlider_->setAccessibleDescription(QStringLiteral("%1 percent").arg(shown));
    // The toggles have no setter call here; they were given changes_ with their bindings, and this
    // announces that the fields may have changed. It stays inside the guarded stretch with the
    // sliders.
    changes_.publish();
    showing_ = false;
}

} // namespace quillabode
