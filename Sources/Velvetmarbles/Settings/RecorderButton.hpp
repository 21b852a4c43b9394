#pragma once

#include "Settings/Observable.hpp"

#include <QPushButton>

#include <cstdint>
#include <optional>
#include <string>

namespace quillabode {

class SettingsModel;

/// The button that records the show/hide shortcut: a click starts recording, and while it records
/// it holds the whole keyboard (so that even the shortcut in force reaches it) until a combination
/// is accepted, Escape or Tab ends it, or it loses the focus.
class RecorderButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr const char* recordingTitle = "Press shortcut…";
    // The desktop's own key names, in the order the shortcut labels show them.
    static constexpr const char* incompleteMessage = "Include Ctrl, Alt or Super";
    static constexpr const char* refusedMessage = "Shortcut unavailable. Try another.";

    explicit RecorderButton(QWidget* parent = nullptr);
    ~RecorderButton() override;

    void setModel(SettingsModel* model);
    bool recording() const { return recording_; }
    /// Starts recording (the button's own click).
    void record();

    /// A pressed key as the stored form has it.
    struct Combination {
        std::optional<std::uint32_t> key;
        std::uint32_t modifiers = 0;
        /// The key's own character, upper-cased; empty when it has none.
        std::string characters;
    };
    /// Reads a key press: the key's position from its unshifted keysym, the held modifiers, and the
    /// key's character ignoring the modifiers.
    static Combination combination(std::uint32_t keysym, int qtKey, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stop();
    void showLabel();

    SettingsModel* model_ = nullptr;
    Subscription subscription_;
    bool recording_ = false;
};

} // namespace quillabode
